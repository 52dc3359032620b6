// The one clock behind GetTickCount, timeGetTime, the timers and the sound.
//
// Real: a steady clock; timers fire on a timer thread of their own (or, in a build without
// threads, between the program's waits: RunDueTimers).
// Virtual: time moves only when a frame is presented (AdvanceFrame), by 1000/fps ms. Every timer
// due up to the new moment fires in due order on the calling thread, and the sound pump renders the
// music up to each of those moments before the timer fires, so a run is deterministic.
#pragma once

#include <cstdint>
#include <functional>

namespace platform::clock {

void UseRealClock();
void UseVirtualClock(int framesPerSecond);
bool IsVirtual();

// Milliseconds since the clock was chosen (wraps like a 32-bit tick count).
uint32_t NowMs();
double NowMsExact();

// Virtual clock only: the frame just presented; moves time on by one frame.
void AdvanceFrame();
uint64_t FramesPresented();
int FramesPerSecond();
// Virtual clock: frames from now on are 1000/fps ms long (the count goes on from the moment
// reached).
void SetFramesPerSecond(int framesPerSecond);

// A shown run passes its start-up and every stretch it skips in virtual time, then goes on in
// real time from the moment reached; the timers keep their due moments across the change.
void ContinueInRealTime();
// From real time to virtual at the moment reached (frames count on from there).
void ContinueInVirtualTime();
// Virtual time back at 0 with no frame presented and no timer left: a run begins again.
void RestartVirtualTime();
// Real time stands still while paused: no timer fires, the moment read stays the same.
void SetPaused(bool paused);
bool Paused();
// While held, the deadline does not fire (time passing unseen does not end the run).
void HoldDeadline(bool held);
// The next moment the timer fires, or a negative value for no such timer.
double NextDueMs(uint32_t timerId);

// The sound layer renders the music up to the given moment when the virtual clock moves. While it
// reports a sync command it may move the clock forward to that command's moment (never past
// untilMs).
using SoundPump = std::function<void(double untilMs)>;
void SetSoundPump(SoundPump pump);
void SetVirtualNow(double ms);

// Called once, on the thread that presents frames (virtual) or the timer thread (real), when the
// clock first reaches deadlineMs.
void SetDeadline(double deadlineMs, std::function<void()> onDeadline);

// Timer service used by timeSetEvent/timeKillEvent.
using TimerCallback = std::function<void(uint32_t timerId)>;
uint32_t AddTimer(uint32_t delayMs, bool periodic, TimerCallback callback);
bool KillTimer(uint32_t timerId);

// A build without threads (platform::kHasThreads false) has no timer thread: its waits call this,
// which fires on the calling thread, in due order, every timer due by now and the deadline once
// reached, as the timer thread would have meanwhile. Real time only; nothing fires while paused.
void RunDueTimers();

// Stops the timer thread (tests, process end).
void Reset();

}  // namespace platform::clock
