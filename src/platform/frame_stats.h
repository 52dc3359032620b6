// Frame statistics for --stats: the main loop reports each frame (which effect drew it, how long
// it took on the wall clock, how many animation steps were due); at exit a table per effect goes
// to standard output, or CSV to a file. When the hardware device draws, the table adds what it
// did per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// What the hardware (OpenGL) device sent and did: counted from its start by the device, taken
// per frame by the statistics.
struct DeviceWork {
  uint64_t drawCalls = 0;
  uint64_t stateChanges = 0;
  uint64_t bytesUploaded = 0;  // vertices, texels and target pixels sent to the GPU
  uint64_t bytesRead = 0;      // target pixels read back

  DeviceWork& operator+=(const DeviceWork& o);
};

struct EffectFrameStats {
  int effect = 0;
  uint64_t frames = 0;
  double meanFps = 0.0;
  double medianMs = 0.0;
  double p99Ms = 0.0;
  uint64_t droppedSteps = 0;  // animation steps that were due but not taken (at most one a frame)
  bool hardware = false;      // the hardware device drew: the means below are measured
  double drawCallsPerFrame = 0.0, stateChangesPerFrame = 0.0;
  double bytesUploadedPerFrame = 0.0, bytesReadPerFrame = 0.0;
  // Frame pacing, where the window's buffers were swapped (the hardware device in a shown run):
  // the time between one swap and the next, and how many swaps came more than half a refresh
  // late (so the display showed the frame before for at least one refresh more).
  bool paced = false;
  double swapMedianMs = 0.0, swapP99Ms = 0.0;
  uint64_t missedRefreshes = 0;
};

class FrameStats {
 public:
  // One frame of the given effect: seconds on the wall clock from the start of this frame to the
  // start of the next, dueSteps the animation steps pending when it began.
  // work is what the hardware device did in it, when that device drew.
  void Record(int effect, double seconds, uint32_t dueSteps, const DeviceWork* work = nullptr);
  // The time from the swap before to this one, shown while effect was on, and the display's
  // refresh period (0 when it does not say; 60 Hz is assumed).
  void RecordSwap(int effect, double seconds, double refreshSeconds);
  std::vector<EffectFrameStats> Summary() const;  // by effect number, effects with frames only

  static std::string Table(const std::vector<EffectFrameStats>& summary);
  static std::string Csv(const std::vector<EffectFrameStats>& summary);

 private:
  struct PerEffect {
    std::vector<float> milliseconds;
    uint64_t dropped = 0;
    uint64_t hardwareFrames = 0;
    DeviceWork work;
    std::vector<float> swapMilliseconds;
    uint64_t missed = 0;
  };
  PerEffect& For(int effect);
  std::vector<PerEffect> effects;
};

// The statistics of this run, and whether they are wanted: the main loop only measures when so.
FrameStats& TheFrameStats();
bool FrameStatsWanted();

// The running count of the hardware device that draws now (owner names it). A source's work is
// kept when it ends or is replaced, so a device released before the statistics are written
// loses nothing; ending a source that was already replaced does nothing.
void SetDeviceWorkSource(const void* owner, std::function<DeviceWork()> source);
void EndDeviceWorkSource(const void* owner);

// Marks the start of a frame of effect `effect` with dueSteps pending; the previous frame's time
// ends here. Does nothing unless --stats was given.
void MarkFrameStart(int effect, uint32_t dueSteps);
// Animation steps dropped by every frame marked so far (each frame takes at most one of the steps
// due when it begins).
uint64_t DroppedStepsSoFar();

// Marks a swap of the window's buffers on a display of refreshHz (0: unknown); the time since the
// previous swap goes to the effect whose frame it showed. Does nothing unless --stats was given.
void NoteSwap(int refreshHz);

// Writes the summary (to standard output, or as CSV to the --stats file). Returns an error
// message, empty on success.
std::string ReportFrameStats();

}  // namespace platform
