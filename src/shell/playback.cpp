#include "shell/playback.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include "effects/blobs/blob_tunnel_effect.h"
#include "effects/blobs/field_grid.h"
#include "platform/d3d/state_block.h"
#include "platform/d3d/unseen.h"
#include "platform/frame_stats.h"
#include "platform/sound/sound.h"
#include "platform/sound/sync_reader.h"
#include "platform/timer/clock.h"
#include "platform/win32/automation.h"
#include "sequencing/commands.h"
#include "sequencing/effect.h"
#include "sequencing/event_queue.h"
#include "sequencing/event_script.h"
#include "sequencing/sequencer.h"
#include "shell/app_state.h"
#include "shell/playback_overlay.h"
#include "shell/start_up.h"

PlaybackSettings playbackSettings;

namespace {

namespace clock = platform::clock;
namespace d3d = platform::d3d;

// The keypad's + and - (SDL's key codes).
constexpr WPARAM kKeypadPlus = 0x40000057;
constexpr WPARAM kKeypadMinus = 0x40000056;
constexpr double kSeekStepMs = 10000.0;
// A shown run draws for real, of the time it skips, only the frames this close to the target whose
// picture a later frame reads; a virtual run (a recording) draws all of those.
constexpr double kShownWarmUpMs = 500.0;
// Page Up within this long after a switch goes to the switch before.
constexpr double kPreviousSwitchGraceMs = 1500.0;
// A switch is shown this long after its row is heard (the dispatch timer's period covers it).
constexpr double kSwitchShownAfterMs = 60.0;
constexpr double kEpsilonMs = 1e-6;
// A shown run skips time in frames just shorter than the 38 ms tick: every animation step still
// gets a frame of its own, in fewer frames than the run shows.
constexpr int kShownUnseenFps = 27;

struct Playback {
  std::shared_ptr<d3d::DeviceStateBlock> startState;
  // Frames presented before the dispatch timer started, and before the loading screen.
  uint64_t framesBeforeSequencing = 0;
  bool sequencingNoted = false;
  uint64_t setUpFrames = 0;
  double musicStartMs = 0.0;
  bool paused = false;
  // While paused the scripted keys' moments go on in wall time from the moment paused.
  double pausedAtMs = 0.0;
  std::chrono::steady_clock::time_point pausedAtWall;
  bool seekPending = false;
  double seekTargetMs = 0.0;
  size_t range = 0;
  size_t nextKey = 0;
  bool switchesRead = false;
  std::vector<double> switches;
  std::vector<double> syncMoments;
};

Playback& State() {
  static Playback playback;
  return playback;
}

bool QuitRequested() {
  MSG message;
  return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

double BufferMs() { return static_cast<double>(MIDASgetOption(MIDAS_OPTION_MIXBUFLEN)); }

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
  for (Effect*& effect : effectTable.effects) {
    delete effect;
    effect = nullptr;
  }
  effectTable.count = 0;
  ResetSharedGrids();
  ResetTheTunnelCaster();
  TheRenderer().ReleaseTextures();
  ResetSequencer();
  tickCount = 0;
  eventScript.nextRecord = 0;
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

void ReadSwitches() {
  Playback& p = State();
  if (p.switchesRead) return;
  p.switchesRead = true;
  std::ifstream file("Kesdemo.xm", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  std::string error;
  for (const platform::sound::SyncCommand& sync :
       platform::sound::ListSyncCommands(bytes, &error)) {
    p.syncMoments.push_back(sync.timeMs);
    if (sync.command < 32 && sync.command < kEffectSlots) p.switches.push_back(sync.timeMs);
  }
}

double ClockOfSongTime(double songMs) { return State().musicStartMs + BufferMs() + songMs; }

// The latest moment a seek goes to: just before the music's last command (which may end the run).
double LastMomentMs() {
  ReadSwitches();
  const Playback& p = State();
  if (p.syncMoments.empty()) return 1e18;
  return ClockOfSongTime(*std::max_element(p.syncMoments.begin(), p.syncMoments.end())) - 500.0;
}

// Returns the moment the seek went to.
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

// Seconds of processor time the process has used, all its threads together.
double ProcessorSeconds() {
  rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct SeekStart {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double processor = ProcessorSeconds();
  double fromMs = clock::NowMsExact();
};

// The overlay shows how long the last seek took, from the key to its first frame shown; with
// --stats each one is also reported on standard error, with the processor time it took (which a
// busy machine does not stretch).
void ReportSeek(const SeekStart& start, double toMs) {
  const double wallMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start.wall)
          .count();
  NoteSeek(start.fromMs, toMs, wallMs);
  if (platform::FrameStatsWanted()) {
    std::fprintf(stderr,
                 "zorvak: seek from %.3f s to %.3f s: first frame after %.3f s (%.3f s of "
                 "processor time)\n",
                 start.fromMs / 1000.0, toMs / 1000.0, wallMs / 1000.0,
                 ProcessorSeconds() - start.processor);
  }
}

void RequestSeek(double targetMs) {
  Playback& p = State();
  p.seekPending = true;
  p.seekTargetMs = targetMs;
}

// One key at a time, so that what it does (a seek moves the clock) comes before the next is due.
bool PressScriptedKey() {
  Playback& p = State();
  const auto& keys = playbackSettings.keyScript;
  const double now = p.paused
                         ? p.pausedAtMs + std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - p.pausedAtWall)
                                              .count()
                         : clock::NowMsExact();
  if (p.nextKey >= keys.size() || keys[p.nextKey].first > now + kEpsilonMs) return false;
  const WPARAM key = keys[p.nextKey].second;
  // Esc is the one key the demo takes as a character.
  PostMessageA(mainWindow, key == 27 ? WM_CHAR : WM_KEYDOWN, key, 0);
  ++p.nextKey;
  return true;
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

}  // namespace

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

void NoteMusicStart() { State().musicStartMs = clock::NowMsExact(); }

double SongTimeMs() { return clock::NowMsExact() - State().musicStartMs - BufferMs(); }

const std::vector<double>& EffectSwitchMoments() {
  ReadSwitches();
  return State().switches;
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

bool OnPlaybackKey(WPARAM key) {
  Playback& p = State();
  const double now = clock::NowMsExact();
  // Once Esc has started the music's fade-out the demo is ending: a seek would begin it again.
  const bool ending = musicRamp.active != 0;
  if (ending &&
      (key == VK_RIGHT || key == VK_LEFT || key == VK_HOME || key == VK_NEXT || key == VK_PRIOR)) {
    return true;
  }
  switch (key) {
    case VK_SPACE:
      // Only a run someone watches has a pause: a virtual run's time moves with its frames.
      if (playbackSettings.shown) SetPaused(!p.paused);
      return true;
    case VK_RIGHT:
      RequestSeek(now + kSeekStepMs);
      return true;
    case VK_LEFT:
      RequestSeek(now - kSeekStepMs);
      return true;
    case VK_HOME:
      RequestSeek(0.0);
      return true;
    case VK_NEXT:
    case VK_PRIOR: {
      const std::vector<double>& switches = EffectSwitchMoments();
      const double song = SongTimeMs();
      double target = key == VK_NEXT ? -1.0 : 0.0;
      if (key == VK_NEXT) {
        for (double s : switches) {
          if (s > song + kEpsilonMs) {
            target = ClockOfSongTime(s) + kSwitchShownAfterMs;
            break;
          }
        }
        if (target < 0.0) return true;  // no switch after this one
      } else {
        for (double s : switches) {
          if (s + kPreviousSwitchGraceMs < song) target = ClockOfSongTime(s) + kSwitchShownAfterMs;
        }
      }
      RequestSeek(target);
      return true;
    }
    case VK_F1:
      ToggleOverlay();
      return true;
    // Key codes are SDL's: letters in lower case; + is also = (its key without Shift) and the
    // keypad's.
    case 'm':
      platform::sound::ToggleMute();
      return true;
    case '+':
    case '=':
    case kKeypadPlus:
      platform::sound::StepListenerVolume(1);
      return true;
    case '-':
    case kKeypadMinus:
      platform::sound::StepListenerVolume(-1);
      return true;
    default:
      return false;
  }
}
