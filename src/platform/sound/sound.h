// What the sound layer offers beyond the sound-library calls: the stream of audible samples for
// capture, and the rate it runs at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace platform::sound {

// Receives, in virtual time, the output stream in the order it becomes audible: frame k of the
// stream is heard at virtual time k * 1000 / OutputRate() ms, and is delivered when the clock
// reaches that moment. Silence is delivered while no module plays. Called on the thread that moves
// the virtual clock. An empty function removes the sink.
using SampleSink = std::function<void(const int16_t* interleavedStereo, size_t frames)>;
void SetSampleSink(SampleSink sink);

// A shown run plays through an output device even while the clock is virtual (start-up, time
// skipped unseen): then the clock's pump mixes and the device plays silence; once the clock is
// real, the device plays what the pump mixed ahead and mixes on. Call before MIDASinit.
void UseOutputDevice(bool wanted);
// After the clock went from real to virtual time: the pump mixes on from the moment reached.
void FollowClock();

// Mixing nobody hears (a shown run skipping time): the cheapest interpolation while on.
void SetQuickMixing(bool quick);

// The order and row being heard (mixed one output buffer ago); false when none plays or its first
// row is not heard yet.
bool HeardRow(int* order, int* row);

// Frames per second of the output stream: the device's rate in real time, the mixing rate option
// in virtual time. 0 before MIDASinit.
int OutputRate();

// How long the playing module lasts once through, in seconds (0 when nothing plays): the length a
// recording of the whole demo is expected to take.
double PlayingSongSeconds();
// The same for a module's file bytes, before anything plays; 0 when they are no module.
double ModuleSeconds(const std::vector<uint8_t>& moduleBytes);

// The output buffer length asked for (the mixing-buffer option as set), which the set-up dialog
// shows; MIDASgetOption reports the length the output granted.
unsigned RequestedBufferMs();

// The listener's volume (M, + and - in a shown run): a gain on the output device only, so the
// demo's own volume, its fades and every recording are untouched. 100 % to 0 in steps of 10.
void ToggleMute();
bool Muted();
int ListenerVolume();                // percent
void StepListenerVolume(int steps);  // +1 louder, -1 softer; louder also ends a mute
// Applies mute and volume to interleaved samples about to be played.
void ApplyListenerGain(int16_t* samples, size_t count);

}  // namespace platform::sound
