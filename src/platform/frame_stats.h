// Frame statistics for --stats: the main loop reports each frame (which effect drew it, how long
// it took on the wall clock, how many animation steps were due); at exit a table per effect goes
// to standard output, or CSV to a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct EffectFrameStats {
  int effect = 0;
  uint64_t frames = 0;
  double meanFps = 0.0;
  double medianMs = 0.0;
  double p99Ms = 0.0;
  uint64_t droppedSteps = 0;  // animation steps that were due but not taken (at most one a frame)
};

class FrameStats {
 public:
  // One frame of the given effect: seconds on the wall clock from the start of this frame to the
  // start of the next, dueSteps the animation steps pending when it began.
  void Record(int effect, double seconds, uint32_t dueSteps);
  std::vector<EffectFrameStats> Summary() const;  // by effect number, effects with frames only

  static std::string Table(const std::vector<EffectFrameStats>& summary);
  static std::string Csv(const std::vector<EffectFrameStats>& summary);

 private:
  struct PerEffect {
    std::vector<float> milliseconds;
    uint64_t dropped = 0;
  };
  std::vector<PerEffect> effects;
};

// The statistics of this run, and whether they are wanted: the main loop only measures when so.
FrameStats& TheFrameStats();
bool FrameStatsWanted();

// Marks the start of a frame of effect `effect` with dueSteps pending; the previous frame's time
// ends here. Does nothing unless --stats was given.
void MarkFrameStart(int effect, uint32_t dueSteps);

// Writes the summary (to standard output, or as CSV to the --stats file). Returns an error
// message, empty on success.
std::string ReportFrameStats();

}  // namespace platform
