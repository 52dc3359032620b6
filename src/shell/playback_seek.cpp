// Seeking: the run moved on unseen, or begun again from the end of its start-up and moved on.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/clock/clock.h"
#include "platform/d3d/state_block.h"
#include "platform/d3d/unseen.h"
#include "platform/frame_stats.h"
#include "platform/sound/sound.h"
#include "sequencing/commands.h"
#include "sequencing/effect.h"
#include "sequencing/event_script.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/effect_table.h"
#include "shell/frame_moment.h"
#include "shell/playback_overlay.h"
#include "shell/playback_settings.h"
#include "shell/playback_state.h"
#include "shell/song_time.h"
#include "shell/start_up.h"

namespace playback {
namespace {

namespace clock = platform::clock;
namespace d3d = platform::d3d;

void StopMusicAndTimers() {
  if (tickTimer != 0) timeKillEvent(tickTimer);
  if (dispatchTimer != 0) timeKillEvent(dispatchTimer);
  tickTimer = dispatchTimer = 0;
  if (musicPlayHandle != 0) MIDASstopModule(musicPlayHandle);
  if (musicModule != nullptr) MIDASfreeModule(musicModule);
  if (backgroundPlay != 0) MIDASstopBackgroundPlay();
  musicPlayHandle = 0;
  musicModule = nullptr;
  backgroundPlay = 0;
}

// Everything start-up made that the run changes goes, and start-up's own steps make it again in
// their order on a virtual clock at 0: the same run, frame for frame.
void BeginAgain() {
  Playback& p = State();
  StopMusicAndTimers();
  ClearEffectTable();
  TheRenderer().ReleaseTextures();
  ResetSequencer();
  tickCount = 0;
  eventScript.nextRecord = 0;
  ForgetFrameMoments();
  clock::RestartVirtualTime();

  // The display's set-up presented frames of its own, each moving the clock on.
  while (clock::FramesPresented() < p.framesBeforeSequencing) clock::AdvanceFrame();
  StartSequencing();
  while (clock::FramesPresented() < p.setUpFrames) clock::AdvanceFrame();
  d3d::RestoreDeviceState(TheRenderer().Device(), p.startState.get());
  d3d::SetShowing(false);  // the loading screen is drawn, as the next frame may read it
  BuildEffects();
  d3d::SetShowing(true);
  StartMusicAndTicks();
}

}  // namespace

double SeekTo(double targetMs) {
  targetMs = std::clamp(targetMs, 0.0, std::max(LastMomentMs(), 0.0));
  const bool shownInRealTime = !clock::IsVirtual();
  if (shownInRealTime) {
    clock::ContinueInVirtualTime();
    platform::sound::FollowClock();
  }
  if (targetMs < clock::NowMsExact() - kEpsilonMs) BeginAgain();
  RunUnseenUntil(targetMs, !playbackSettings.shown);
  if (shownInRealTime) clock::ContinueInRealTime();
  return targetMs;
}

double ProcessorSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The overlay shows how long the last seek took, from the key to its first frame shown; with
// --stats each one is also reported on standard error, with the processor time it took (which a
// busy machine does not stretch).
void ReportSeek(const SeekStart& start, double toMs) {
  const double wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall)
          .count();
  NoteSeek(start.fromMs, toMs, wallMs);
  if (platform::FrameStatsWanted()) {
    std::fprintf(
        stderr,
        "zorvak: seek from %.3f s to %.3f s: first frame after %.3f s (%.3f s of "
        "processor time), %llu animation steps dropped\n",
        start.fromMs / 1000.0, toMs / 1000.0, wallMs / 1000.0, ProcessorSeconds() - start.processor,
        static_cast<unsigned long long>(platform::DroppedStepsSoFar() - start.droppedSteps));
  }
}

void RequestSeek(double targetMs) {
  Playback& p = State();
  p.seekPending = true;
  p.seekTargetMs = targetMs;
}

}  // namespace playback
