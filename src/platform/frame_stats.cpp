/*
 * Gathers frame times, swap times, dropped steps and device work per effect, and turns them into a
 * table or CSV. MarkFrameStart closes the frame held in frameClock and opens the next, so a frame
 * is recorded when its successor begins. Device work is read as a running total, and a frame gets
 * the difference between two readings. ReportFrameStats closes the last frame and formats what
 * Summary computes. The shared state has no locks, so marks, swaps and the report belong on one
 * thread.
 */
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
  // The list must not be empty: with n 0 the clamp would get reversed bounds. For p 0.99 and 150
  // values the product is 148.5, so rank 149, index 148, is taken.
  const size_t n = sorted.size();
  size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(n)));
  rank = std::clamp<size_t>(rank, 1, n);
  return sorted[rank - 1];
}

double Median(const std::vector<float>& sorted) {
  // Also needs a sorted, non-empty list. Four values give the mean of indexes 1 and 2; five give
  // index 2.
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

// The hardware device's count: the source's running total plus the totals of the sources it
// replaced; lastMark is the total when the current frame began.
struct WorkCount {
  const void* owner = nullptr;
  std::function<DeviceWork()> source;
  DeviceWork ended;
  DeviceWork lastMark;
  bool seen = false;  // a source was ever set

  // Asks the source afresh on each call, so it must stay callable until it is replaced or ended.
  DeviceWork Total() const {
    DeviceWork total = ended;
    if (source) total += source();
    return total;
  }
};

WorkCount& Work() {
  static WorkCount* work = new WorkCount;  // read by an exit handler, so never destroyed
  return *work;
}

// A count that went down was reset: all of it is new.
DeviceWork Difference(const DeviceWork& later, const DeviceWork& earlier) {
  // Plain unsigned subtraction would wrap: a counter going from 120 to 30 yields 30 here, not a
  // huge number.
  auto since = [](uint64_t now, uint64_t before) { return now >= before ? now - before : now; };
  return {
      since(later.drawCalls, earlier.drawCalls), since(later.stateChanges, earlier.stateChanges),
      since(later.bytesUploaded, earlier.bytesUploaded), since(later.bytesRead, earlier.bytesRead)};
}

}  // namespace

DeviceWork& DeviceWork::operator+=(const DeviceWork& o) {
  drawCalls += o.drawCalls;
  stateChanges += o.stateChanges;
  bytesUploaded += o.bytesUploaded;
  bytesRead += o.bytesRead;
  return *this;
}

FrameStats::PerEffect& FrameStats::For(int effect) {
  // A negative effect would become a huge index, so both recorders filter it first. Growing the
  // vector moves its elements, so a returned reference is good only until the next growth.
  if (effects.size() <= static_cast<size_t>(effect))
    effects.resize(static_cast<size_t>(effect) + 1);
  return effects[static_cast<size_t>(effect)];
}

void FrameStats::Record(int effect, double seconds, uint32_t dueSteps, const DeviceWork* work) {
  if (effect < 0) return;
  PerEffect& e = For(effect);
  e.milliseconds.push_back(static_cast<float>(seconds * 1000.0));
  // A frame takes at most one step, so 3 due steps add 2 dropped; 0 or 1 add none.
  if (dueSteps > 1) e.dropped += dueSteps - 1;
  if (work != nullptr) {
    ++e.hardwareFrames;
    e.work += *work;
  }
}

void FrameStats::RecordSwap(int effect, double seconds, double refreshSeconds) {
  if (effect < 0 || seconds < 0.0) return;
  PerEffect& e = For(effect);
  e.swapMilliseconds.push_back(static_cast<float>(seconds * 1000.0));
  const double period = refreshSeconds > 0.0 ? refreshSeconds : 1.0 / 60.0;
  // At 60 Hz the period is 16.7 ms and the limit 25 ms: a gap of 33 ms counts one, and so does a
  // gap of 50 ms.
  if (seconds > 1.5 * period) ++e.missed;
}

std::vector<EffectFrameStats> FrameStats::Summary() const {
  std::vector<EffectFrameStats> out;
  for (size_t i = 0; i < effects.size(); ++i) {
    // Sorting a copy keeps the recorded order and lets the method be const. Effects without frames
    // are skipped, even if they have swaps.
    std::vector<float> sorted = effects[i].milliseconds;
    if (sorted.empty()) continue;
    std::sort(sorted.begin(), sorted.end());
    EffectFrameStats s;
    s.effect = static_cast<int>(i);
    s.frames = sorted.size();
    const double totalMs = std::accumulate(sorted.begin(), sorted.end(), 0.0);
    // Frames over total time, not the mean of the rates: 10 ms and 30 ms make 2 frames in 40 ms,
    // so 50 fps rather than 66.7.
    s.meanFps = totalMs > 0.0 ? 1000.0 * static_cast<double>(s.frames) / totalMs : 0.0;
    s.medianMs = Median(sorted);
    s.p99Ms = Percentile(sorted, 0.99);
    s.droppedSteps = effects[i].dropped;
    if (const uint64_t n = effects[i].hardwareFrames; n > 0) {
      const DeviceWork& w = effects[i].work;
      const double frames = static_cast<double>(n);
      s.hardware = true;
      s.drawCallsPerFrame = static_cast<double>(w.drawCalls) / frames;
      s.stateChangesPerFrame = static_cast<double>(w.stateChanges) / frames;
      s.bytesUploadedPerFrame = static_cast<double>(w.bytesUploaded) / frames;
      s.bytesReadPerFrame = static_cast<double>(w.bytesRead) / frames;
    }
    if (!effects[i].swapMilliseconds.empty()) {
      std::vector<float> swaps = effects[i].swapMilliseconds;
      std::sort(swaps.begin(), swaps.end());
      s.paced = true;
      s.swapMedianMs = Median(swaps);
      s.swapP99Ms = Percentile(swaps, 0.99);
      s.missedRefreshes = effects[i].missed;
    }
    out.push_back(s);
  }
  return out;
}

namespace {

bool AnyHardware(const std::vector<EffectFrameStats>& summary) {
  return std::any_of(summary.begin(), summary.end(),
                     [](const EffectFrameStats& s) { return s.hardware; });
}

bool AnyPaced(const std::vector<EffectFrameStats>& summary) {
  return std::any_of(summary.begin(), summary.end(),
                     [](const EffectFrameStats& s) { return s.paced; });
}

}  // namespace

std::string FrameStats::Table(const std::vector<EffectFrameStats>& summary) {
  // One effect with such data adds the columns for the whole table; the others then print zeros,
  // which keeps the rows aligned.
  const bool hardware = AnyHardware(summary);
  std::string text = "effect   frames   mean fps  median ms     p99 ms  dropped steps";
  text += hardware ? "  draws/frame  changes/frame  KB up/frame  KB read/frame" : "";
  const bool paced = AnyPaced(summary);
  text += paced ? "  swap median ms  swap p99 ms  missed refreshes\n" : "\n";
  char line[192];
  for (const EffectFrameStats& s : summary) {
    std::snprintf(line, sizeof line, "%6d %8llu %10.1f %10.2f %10.2f %14llu", s.effect,
                  static_cast<unsigned long long>(s.frames), s.meanFps, s.medianMs, s.p99Ms,
                  static_cast<unsigned long long>(s.droppedSteps));
    text += line;
    if (hardware) {
      std::snprintf(line, sizeof line, " %12.1f %14.1f %12.1f %14.1f", s.drawCallsPerFrame,
                    s.stateChangesPerFrame, s.bytesUploadedPerFrame / 1024.0,
                    s.bytesReadPerFrame / 1024.0);
      text += line;
    }
    if (paced) {
      std::snprintf(line, sizeof line, " %15.2f %12.2f %17llu", s.swapMedianMs, s.swapP99Ms,
                    static_cast<unsigned long long>(s.missedRefreshes));
      text += line;
    }
    text += "\n";
  }
  return text;
}

std::string FrameStats::Csv(const std::vector<EffectFrameStats>& summary) {
  const bool hardware = AnyHardware(summary);
  std::string text = "effect,frames,mean_fps,median_ms,p99_ms,dropped_steps";
  text += hardware ? ",draw_calls_per_frame,state_changes_per_frame,bytes_uploaded_per_frame,"
                     "bytes_read_per_frame"
                   : "";
  const bool paced = AnyPaced(summary);
  text += paced ? ",swap_median_ms,swap_p99_ms,missed_refreshes\n" : "\n";
  char line[192];
  for (const EffectFrameStats& s : summary) {
    // The fields must follow the header's order. Byte counts stay in bytes here, where Table
    // divides by 1024.
    std::snprintf(line, sizeof line, "%d,%llu,%.3f,%.4f,%.4f,%llu", s.effect,
                  static_cast<unsigned long long>(s.frames), s.meanFps, s.medianMs, s.p99Ms,
                  static_cast<unsigned long long>(s.droppedSteps));
    text += line;
    if (hardware) {
      std::snprintf(line, sizeof line, ",%.1f,%.1f,%.0f,%.0f", s.drawCallsPerFrame,
                    s.stateChangesPerFrame, s.bytesUploadedPerFrame, s.bytesReadPerFrame);
      text += line;
    }
    if (paced) {
      std::snprintf(line, sizeof line, ",%.4f,%.4f,%llu", s.swapMedianMs, s.swapP99Ms,
                    static_cast<unsigned long long>(s.missedRefreshes));
      text += line;
    }
    text += "\n";
  }
  return text;
}

FrameStats& TheFrameStats() {
  static FrameStats* stats = new FrameStats;  // read by an exit handler, so never destroyed
  return *stats;
}

bool FrameStatsWanted() { return GetOptions().stats; }

void SetDeviceWorkSource(const void* owner, std::function<DeviceWork()> source) {
  WorkCount& work = Work();
  // The old source's count is banked before it goes, so Total does not drop when devices change.
  // The new source must count from zero, or work already banked would count twice.
  if (work.source) work.ended += work.source();
  work.owner = owner;
  work.source = std::move(source);
  work.seen = work.seen || work.source != nullptr;
}

void EndDeviceWorkSource(const void* owner) {
  WorkCount& work = Work();
  // When a new device registers before the old one is released, the old one's late call must not
  // end the new source.
  if (work.owner != owner || !work.source) return;
  // Moving the count from source to ended leaves Total unchanged, so the open frame still gets its
  // work. The source is called one last time here, so its counters must still exist.
  work.ended += work.source();
  work.source = nullptr;
  work.owner = nullptr;
}

namespace {
uint64_t droppedSoFar = 0;  // the main thread's, as the marks are
}  // namespace

uint64_t DroppedStepsSoFar() { return droppedSoFar; }

void MarkFrameStart(int effect, uint32_t dueSteps) {
  if (!FrameStatsWanted()) return;
  // Added when the frame begins, while Record adds the same steps when it ends, so
  // DroppedStepsSoFar already includes the open frame.
  if (dueSteps > 1) droppedSoFar += dueSteps - 1;
  // One clock reading and one work total both end the old frame and start the new, so nothing
  // falls between frames.
  const auto now = std::chrono::steady_clock::now();
  WorkCount& work = Work();
  const DeviceWork total = work.Total();
  if (frameClock.started) {
    const DeviceWork frame = Difference(total, work.lastMark);
    // Work is passed once a source was ever set, even if it has ended since; until then null keeps
    // the hardware columns out.
    TheFrameStats().Record(frameClock.effect,
                           std::chrono::duration<double>(now - frameClock.start).count(),
                           frameClock.dueSteps, work.seen ? &frame : nullptr);
  }
  work.lastMark = total;
  frameClock = {true, effect, dueSteps, now};
}

void NoteSwap(int refreshHz) {
  if (!FrameStatsWanted()) return;
  static bool swapped = false;
  static std::chrono::steady_clock::time_point last;
  const auto now = std::chrono::steady_clock::now();
  // The first swap only sets the mark. The effect comes from frameClock, so a swap must be noted
  // before the next frame is marked.
  if (swapped) {
    TheFrameStats().RecordSwap(frameClock.effect, std::chrono::duration<double>(now - last).count(),
                               refreshHz > 0 ? 1.0 / refreshHz : 0.0);
  }
  swapped = true;
  last = now;
}

std::string ReportFrameStats() {
  // Effect -1 opens a frame that Record discards, so a later mark cannot add the time spent
  // reporting.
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
  // Closing flushes, so the check below also catches a write that fails only at the end, as on a
  // full disk.
  file.close();
  if (!file) return "cannot write the statistics to " + path;
  return {};
}

}  // namespace platform
