#include "platform/frame_stats.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>

#include "platform/options.h"

namespace platform {
namespace {

// The value at rank ceil(p * n) of the sorted values (nearest rank).
double Percentile(const std::vector<float>& sorted, double p) {
  const size_t n = sorted.size();
  size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(n)));
  rank = std::clamp<size_t>(rank, 1, n);
  return sorted[rank - 1];
}

double Median(const std::vector<float>& sorted) {
  const size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (static_cast<double>(sorted[n / 2 - 1]) + sorted[n / 2]) / 2.0;
}

struct FrameClock {
  bool started = false;
  int effect = 0;
  uint32_t dueSteps = 0;
  std::chrono::steady_clock::time_point start;
};

FrameClock frameClock;

}  // namespace

void FrameStats::Record(int effect, double seconds, uint32_t dueSteps) {
  if (effect < 0) return;
  if (effects.size() <= static_cast<size_t>(effect))
    effects.resize(static_cast<size_t>(effect) + 1);
  PerEffect& e = effects[static_cast<size_t>(effect)];
  e.milliseconds.push_back(static_cast<float>(seconds * 1000.0));
  if (dueSteps > 1) e.dropped += dueSteps - 1;
}

std::vector<EffectFrameStats> FrameStats::Summary() const {
  std::vector<EffectFrameStats> out;
  for (size_t i = 0; i < effects.size(); ++i) {
    std::vector<float> sorted = effects[i].milliseconds;
    if (sorted.empty()) continue;
    std::sort(sorted.begin(), sorted.end());
    EffectFrameStats s;
    s.effect = static_cast<int>(i);
    s.frames = sorted.size();
    const double totalMs = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    s.meanFps = totalMs > 0.0 ? 1000.0 * static_cast<double>(s.frames) / totalMs : 0.0;
    s.medianMs = Median(sorted);
    s.p99Ms = Percentile(sorted, 0.99);
    s.droppedSteps = effects[i].dropped;
    out.push_back(s);
  }
  return out;
}

std::string FrameStats::Table(const std::vector<EffectFrameStats>& summary) {
  std::string text = "effect   frames   mean fps  median ms     p99 ms  dropped steps\n";
  char line[128];
  for (const EffectFrameStats& s : summary) {
    std::snprintf(line, sizeof line, "%6d %8llu %10.1f %10.2f %10.2f %14llu\n", s.effect,
                  static_cast<unsigned long long>(s.frames), s.meanFps, s.medianMs, s.p99Ms,
                  static_cast<unsigned long long>(s.droppedSteps));
    text += line;
  }
  return text;
}

std::string FrameStats::Csv(const std::vector<EffectFrameStats>& summary) {
  std::string text = "effect,frames,mean_fps,median_ms,p99_ms,dropped_steps\n";
  char line[128];
  for (const EffectFrameStats& s : summary) {
    std::snprintf(line, sizeof line, "%d,%llu,%.3f,%.4f,%.4f,%llu\n", s.effect,
                  static_cast<unsigned long long>(s.frames), s.meanFps, s.medianMs, s.p99Ms,
                  static_cast<unsigned long long>(s.droppedSteps));
    text += line;
  }
  return text;
}

FrameStats& TheFrameStats() {
  static FrameStats* stats = new FrameStats;  // read by an exit handler, so never destroyed
  return *stats;
}

bool FrameStatsWanted() { return GetOptions().stats; }

void MarkFrameStart(int effect, uint32_t dueSteps) {
  if (!FrameStatsWanted()) return;
  const auto now = std::chrono::steady_clock::now();
  if (frameClock.started) {
    TheFrameStats().Record(frameClock.effect,
                           std::chrono::duration<double>(now - frameClock.start).count(),
                           frameClock.dueSteps);
  }
  frameClock = {true, effect, dueSteps, now};
}

std::string ReportFrameStats() {
  MarkFrameStart(-1, 0);  // the last frame ends here
  const std::vector<EffectFrameStats> summary = TheFrameStats().Summary();
  const std::string& path = GetOptions().statsFile;
  if (path.empty()) {
    std::fputs(FrameStats::Table(summary).c_str(), stdout);
    std::fflush(stdout);
    return {};
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << FrameStats::Csv(summary);
  file.close();
  if (!file) return "cannot write the statistics to " + path;
  return {};
}

}  // namespace platform
