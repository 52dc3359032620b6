// What a recording says while it runs: one line on a terminal, rewritten as frames are written
// (time recorded, of how long, frames per second, time left), and one line when it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace platform::capture {

// "recording 0:12.5 of 0:30.0, 58 fps, 0:07 left": the time recorded and its total (in the
// recording's time), the frames written per second of wall time, and the wall time the frames
// still to come take at that rate (recordFps frames to a recorded second). totalSeconds <= 0
// leaves the total and the time left out.
std::string ProgressText(double recordedSeconds, double totalSeconds, double framesPerSecond,
                         int recordFps);
// "recorded 1800 frames (30.0 s at 60 fps) and 30.0 s of sound to PATH in 31.2 s (58 fps)"
std::string SummaryText(uint64_t frames, int fps, double soundSeconds, const std::string& path,
                        double wallSeconds);

class RecordProgress {
 public:
  // onTerminal: whether the updating line is drawn (standard error is a terminal).
  RecordProgress(int fps, double totalSeconds, bool onTerminal);
  // A frame was written (framesWritten in all); redraws the line at most a few times a second.
  // totalSeconds <= 0 asks for the estimate given here (the song's length).
  void OnFrameWritten(uint64_t framesWritten, double estimatedTotalSeconds);
  // Clears the line and prints the summary.
  void Finish(uint64_t frames, double soundSeconds, const std::string& path);
  bool OnTerminal() const { return onTerminal_; }

 private:
  using Clock = std::chrono::steady_clock;
  int fps_;
  double totalSeconds_;
  bool onTerminal_;
  bool drawn_ = false;
  Clock::time_point start_ = Clock::now();
  Clock::time_point lastDrawn_{};
};

}  // namespace platform::capture
