/*
 * Turns frame counts and wall time into the lines a recording prints on standard error.
 * OnFrameWritten works out the recorded time and the rate and has ProgressText word them; Finish
 * replaces that line with SummaryText's. Inside RecordProgress `Clock` means the steady clock,
 * while in the free functions it is the formatting helper.
 */
#include "platform/capture/record_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::capture {
namespace {

// m:ss.s, or m:ss with no tenths.
std::string Clock(double seconds, bool tenths) {
  // Negated so that NaN becomes zero along with negative values.
  if (!(seconds > 0.0)) seconds = 0.0;
  // Rounding comes before the split into minutes, so it carries: 59.96 s is 600 tenths and prints
  // 1:00.0, not 0:60.0.
  const long tenthsTotal = std::lround(seconds * 10.0);
  const long whole = tenths ? tenthsTotal / 10 : std::lround(seconds);
  char text[32];
  if (tenths) {
    std::snprintf(text, sizeof text, "%ld:%02ld.%ld", whole / 60, whole % 60, tenthsTotal % 10);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

std::string ProgressText(double recordedSeconds, double totalSeconds, double framesPerSecond,
                         int recordFps) {
  std::string text = "recording " + Clock(recordedSeconds, true);
  if (totalSeconds > 0.0) text += " of " + Clock(totalSeconds, true);
  char rate[32];
  std::snprintf(rate, sizeof rate, ", %.0f fps", framesPerSecond);
  text += rate;
  if (totalSeconds > 0.0 && framesPerSecond > 0.0) {
    // With 10 s left at 60 fps, 600 frames remain; written at 120 a second they take 5 s, shown as
    // 0:05. A recording past its total shows 0:00.
    const double framesLeft = std::max(0.0, totalSeconds - recordedSeconds) * recordFps;
    text += ", " + Clock(framesLeft / framesPerSecond, false) + " left";
  }
  return text;
}

std::string SummaryText(uint64_t frames, int fps, double soundSeconds, const std::string& path,
                        double wallSeconds) {
  char text[512];
  const double seconds = fps > 0 ? static_cast<double>(frames) / fps : 0.0;
  std::snprintf(text, sizeof text,
                "recorded %llu frames (%.1f s at %d fps) and %.1f s of sound to %s in %.1f s "
                "(%.0f fps)",
                static_cast<unsigned long long>(frames), seconds, fps, soundSeconds, path.c_str(),
                wallSeconds, wallSeconds > 0.0 ? static_cast<double>(frames) / wallSeconds : 0.0);
  return text;
}

RecordProgress::RecordProgress(int fps, double totalSeconds, bool onTerminal)
    : fps_(fps > 0 ? fps : 60), totalSeconds_(totalSeconds), onTerminal_(onTerminal) {}

void RecordProgress::OnFrameWritten(uint64_t framesWritten, double estimatedTotalSeconds) {
  if (!onTerminal_) return;
  const Clock::time_point now = Clock::now();
  // drawn_ lets the first frame draw at once; later redraws are at least 250 ms apart.
  if (drawn_ && now - lastDrawn_ < std::chrono::milliseconds(250)) return;
  lastDrawn_ = now;
  drawn_ = true;
  const double wall = std::chrono::duration<double>(now - start_).count();
  const double rate = wall > 0.0 ? static_cast<double>(framesWritten) / wall : 0.0;
  const double total = totalSeconds_ > 0.0 ? totalSeconds_ : estimatedTotalSeconds;
  // The carriage return and erase code overwrite the line in place, leaving no tail of a longer
  // text.
  std::fprintf(stderr, "\r%s\033[K",
               ProgressText(static_cast<double>(framesWritten) / fps_, total, rate, fps_).c_str());
  std::fflush(stderr);
}

void RecordProgress::Finish(uint64_t frames, double soundSeconds, const std::string& path) {
  const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
  if (drawn_) std::fprintf(stderr, "\r\033[K");
  std::fprintf(stderr, "zorvak: %s\n", SummaryText(frames, fps_, soundSeconds, path, wall).c_str());
  std::fflush(stderr);
}

}  // namespace platform::capture
