#include "shell/playback.h"

// The playback as the main loop sees it: start-up's notes, the first stretch, each pass of the
// loop (a seek, a scripted key, a held picture, the end of a recorded range, or a frame).

#include <chrono>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/d3d/state_block.h"
#include "platform/win32/automation.h"
#include "shell/app_state.h"
#include "shell/playback_overlay.h"
#include "shell/playback_state.h"
#include "shell/start_up.h"

namespace playback {

namespace clock = platform::clock;
namespace d3d = platform::d3d;

Playback& State() {
  static Playback playback;
  return playback;
}

void SetPaused(bool paused) {
  Playback& p = State();
  if (paused && !p.paused) {
    p.pausedAtMs = clock::NowMsExact();
    p.pausedAtWall = std::chrono::steady_clock::now();
  }
  p.paused = paused;
  clock::SetPaused(paused);
}

}  // namespace playback

using namespace playback;

void NoteSequencingStart() {
  Playback& p = State();
  if (p.sequencingNoted) return;
  p.sequencingNoted = true;
  p.framesBeforeSequencing = clock::FramesPresented();
}

void NoteDeviceReady() {
  State().startState = d3d::CaptureDeviceState(TheRenderer().Device());
  State().setUpFrames = clock::FramesPresented();
}

void BeginShowing() {
  const auto& ranges = playbackSettings.rangesMs;
  if (!ranges.empty()) {
    RunUnseenUntil(ranges.front().first, true);
  } else if (playbackSettings.startAtMs > 0.0) {
    if (!playbackSettings.shown) {
      RunUnseenUntil(playbackSettings.startAtMs, true);
      return;
    }
    const SeekStart start;
    RunUnseenUntil(playbackSettings.startAtMs, false);
    clock::ContinueInRealTime();
    // The first frame shown, as after a seek.
    DrawFrame();
    ReportSeek(start, playbackSettings.startAtMs);
    return;
  }
  if (playbackSettings.shown) clock::ContinueInRealTime();
}

void ResumePlayback() {
  if (State().paused) SetPaused(false);
}

void RunFrame() {
  Playback& p = State();
  if (!p.seekPending && PressScriptedKey()) return;
  if (p.seekPending) {
    p.seekPending = false;
    const SeekStart start;
    const bool wasPaused = p.paused;
    if (wasPaused) SetPaused(false);
    const double to = SeekTo(p.seekTargetMs);
    // The first frame after the seek is shown now; a paused run holds it.
    DrawFrame();
    if (wasPaused) SetPaused(true);
    ReportSeek(start, to);
    return;
  }
  if (p.paused) {
    ShowHeldPicture();
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    return;
  }
  const auto& ranges = playbackSettings.rangesMs;
  if (!ranges.empty()) {
    if (p.range >= ranges.size()) return;  // the last range is done; the window is closing
    if (clock::NowMsExact() >= ranges[p.range].second - kEpsilonMs) {
      if (++p.range == ranges.size()) {
        // One frame more, unseen, so the sound heard up to the range's end reaches the recording.
        RunUnseenUntil(ranges.back().second + 1000.0 / clock::FramesPerSecond(), true);
        platform::win32::CloseAllWindows();
        return;
      }
      RunUnseenUntil(ranges[p.range].first, true);
      return;
    }
  }
  DrawFrame();
}
