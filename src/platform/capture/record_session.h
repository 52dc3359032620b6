// One recording: takes every frame shown and the sound as it becomes audible, drops what comes
// before the recording's start (the set-up presents, and everything before --start-at), and hands
// the rest to the sink in the order shown, the sound in step with the frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/capture/record_sink.h"
#include "platform/d3d/display.h"

namespace platform::capture {

class RecordSession {
 public:
  // sampleRate is asked once, when the first frame is written (the mix rate is final by then).
  RecordSession(std::unique_ptr<RecordSink> sink, double startAtMs,
                std::function<int()> sampleRate);

  // A frame shown at virtual time nowMs; `number` is its count, nothing for a set-up present.
  std::string OnFrame(const display::Frame& frame, std::optional<uint64_t> number, double nowMs);
  // The next samples of the output stream: sample k of the stream is heard at k / rate seconds.
  std::string OnSamples(const int16_t* interleavedStereo, size_t frames);
  std::string Finish();

  // Keeps only these stretches of the run (start, end in ms, ascending and apart) in place of
  // everything from the start: the frames shown in them and the sound heard in them, back to back.
  void KeepOnly(std::vector<std::pair<double, double>> rangesMs);

  uint64_t FramesWritten() const { return framesWritten_; }
  uint64_t SamplesWritten() const { return samplesWritten_; }
  bool Failed() const { return !error_.empty(); }

 private:
  std::string Fail(std::string error);

  std::unique_ptr<RecordSink> sink_;
  double startAtMs_;
  std::function<int()> sampleRate_;
  bool started_ = false;
  bool finished_ = false;
  int width_ = 0, height_ = 0;
  uint64_t streamPosition_ = 0;  // samples of the stream seen so far
  uint64_t firstSample_ = 0;     // the stream sample heard when the first written frame is shown
  uint64_t framesWritten_ = 0;
  uint64_t samplesWritten_ = 0;
  std::vector<std::pair<double, double>> ranges_;
  int rate_ = 0;
  RgbImage image_;
  std::string error_;
};

}  // namespace platform::capture
