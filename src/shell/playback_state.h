// What the playback's parts share: its state and the steps one part takes for another. Only the
// playback's own files include it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/clock/clock.h"
#include "platform/d3d/state_block.h"
#include "platform/frame_stats.h"

namespace playback {

constexpr double kEpsilonMs = 1e-6;

struct Playback {
  std::shared_ptr<platform::d3d::DeviceStateBlock> startState;
  // Frames presented before the dispatch timer started, and before the loading screen.
  uint64_t framesBeforeSequencing = 0;
  bool sequencingNoted = false;
  uint64_t setUpFrames = 0;
  bool paused = false;
  // While paused the scripted keys' moments go on in wall time from the moment paused.
  double pausedAtMs = 0.0;
  std::chrono::steady_clock::time_point pausedAtWall;
  bool seekPending = false;
  double seekTargetMs = 0.0;
  size_t range = 0;
  size_t nextKey = 0;
};

Playback& State();

// Runs frames unseen until the clock reaches targetMs; exact draws every frame a later one reads,
// otherwise only those near the target, in frames of a shown run's quicker unseen rate.
void RunUnseenUntil(double targetMs, bool exact);
// Moves the run to targetMs (clamped to the song): on from here, or begun again when it is
// earlier. Returns the moment the seek went to.
double SeekTo(double targetMs);

// Seconds of processor time the process has used, all its threads together.
double ProcessorSeconds();

struct SeekStart {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double processor = ProcessorSeconds();
  double fromMs = platform::clock::NowMsExact();
  uint64_t droppedSteps = platform::DroppedStepsSoFar();
};

// Reports a seek that began at start and went to toMs, once its first frame is shown.
void ReportSeek(const SeekStart& start, double toMs);
void RequestSeek(double targetMs);

// Presses the next scripted key when its moment has come; true when one was pressed.
bool PressScriptedKey();
void SetPaused(bool paused);

}  // namespace playback
