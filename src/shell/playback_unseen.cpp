// Time skipped unseen: which of its frames are drawn for real (those whose picture a later frame
// may read) and the run through them.
#include <algorithm>
#include <cstdint>

#include "platform/clock/clock.h"
#include "platform/d3d/unseen.h"
#include "platform/sound/sound.h"
#include "platform/stop_signals.h"
#include "sequencing/commands.h"
#include "sequencing/event_queue.h"
#include "sequencing/event_script.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/playback_state.h"
#include "shell/start_up.h"

namespace playback {
namespace {

namespace clock = platform::clock;
namespace d3d = platform::d3d;

// A shown run draws for real, of the time it skips, only the frames this close to the target whose
// picture a later frame reads; a virtual run (a recording) draws all of those.
constexpr double kShownWarmUpMs = 500.0;
// A shown run skips time in frames just shorter than the 38 ms tick: every animation step still
// gets a frame of its own, in fewer frames than the run shows.
constexpr int kShownUnseenFps = 27;

bool QuitRequested() {
  if (platform::StopSignal() != 0) return true;
  MSG message;
  return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

// Commands that make the next frames read the picture shown last: an effect switch (the new effect
// may copy it) and the zoom and stretch ramps.
bool StartsFeedback(uint32_t command) { return command < 32 || (command >= 56 && command <= 59); }

// Whether a command that starts feedback is applied at the start of the next frame or the one
// after: handed over already, or dispatched by a timer before the clock passes one more frame.
bool FeedbackCommandComing(double nowMs, double frameMs) {
  for (uint32_t command : WaitingCommands()) {
    if (StartsFeedback(command)) return true;
  }
  const double until = nowMs + frameMs;
  double lastDispatch = -1.0;
  for (double due = clock::NextDueMs(dispatchTimer); due >= 0.0 && due <= until; due += 50.0) {
    lastDispatch = due;
  }
  if (lastDispatch >= 0.0) {
    uint32_t index = eventQueue.readIndex;
    for (uint32_t seen = 0; seen < kEventQueueSlots; ++seen) {
      const SyncEvent& slot = eventQueue.slots[index];
      const uint32_t due = slot.dueTime.load(std::memory_order_acquire);
      if (due == kEmptySlot || due > lastDispatch) break;
      if (StartsFeedback(slot.command.load(std::memory_order_relaxed))) return true;
      if (++index == kEventQueueSlots) index = 0;
    }
  }
  if (scriptMode != 0) {
    uint32_t ticks = 0;
    for (double due = clock::NextDueMs(tickTimer); due >= 0.0 && due <= until; due += 38.0) {
      ++ticks;
    }
    for (uint32_t r = eventScript.nextRecord;
         r < eventScript.recordCount && eventScript.records[r].tick <= tickCount + ticks; ++r) {
      if (StartsFeedback(eventScript.records[r].command & 0xFFFF)) return true;
    }
  }
  return false;
}

}  // namespace

// Runs frames unseen until the clock reaches targetMs. Every frame is stepped and rendered as
// usual; a frame is drawn for real only when the next one may read its picture (the last frame
// read the picture before it, a zoom or stretch runs, or a command that may start one comes).
void RunUnseenUntil(double targetMs, bool exact) {
  const int shownFps = clock::FramesPerSecond();
  if (!exact) {
    clock::SetFramesPerSecond(std::min(shownFps, kShownUnseenFps));
    platform::sound::SetQuickMixing(true);
  }
  const double frameMs = 1000.0 / clock::FramesPerSecond();
  clock::HoldDeadline(true);
  d3d::SetShowing(false);
  d3d::SetRoughUnseen(!exact);
  bool lastFrameRead = true;  // not known: assume so
  while (clock::NowMsExact() < targetMs - kEpsilonMs && !QuitRequested()) {
    const double now = clock::NowMsExact();
    const bool feedback = lastFrameRead || zoomRamp.active != 0 || stretchRamp.active != 0 ||
                          FeedbackCommandComing(now, frameMs);
    d3d::SetDrawing(feedback && (exact || targetMs - now <= kShownWarmUpMs + kEpsilonMs));
    const uint64_t readsBefore = d3d::FrontReads();
    DrawFrame();
    lastFrameRead = d3d::FrontReads() != readsBefore;
  }
  clock::SetFramesPerSecond(shownFps);
  platform::sound::SetQuickMixing(false);
  d3d::SetDrawing(true);
  d3d::SetRoughUnseen(false);
  d3d::SetShowing(true);
  clock::HoldDeadline(false);
}

}  // namespace playback
