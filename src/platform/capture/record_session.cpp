/*
 * Picks the frames and samples that belong to the recording and passes them to one sink. The first
 * kept frame starts it: OnFrame asks for the sound's rate, calls Begin and fixes the frame size
 * and firstSample_, where OnSamples begins to write unless ranges are set. Samples that arrive
 * before that frame are counted but dropped. The first error is kept and ends the writing, though
 * Finish still reaches the sink.
 */
#include "platform/capture/record_session.h"

#include <algorithm>
#include <cmath>

namespace platform::capture {

RecordSession::RecordSession(std::unique_ptr<RecordSink> sink, double startAtMs,
                             std::function<int()> sampleRate)
    : sink_(std::move(sink)), startAtMs_(startAtMs), sampleRate_(std::move(sampleRate)) {}

std::string RecordSession::Fail(std::string error) {
  if (error_.empty()) error_ = std::move(error);
  return error_;
}

std::string RecordSession::OnFrame(const display::Frame& frame, std::optional<uint64_t> number,
                                   double nowMs) {
  if (!error_.empty()) return error_;
  if (finished_ || !number) return {};
  // A frame shown a hair before the start is still before it: virtual moments are multiples of
  // 1000 / fps, which a double does not always hold exactly.
  if (nowMs < startAtMs_ - 1e-6) return {};
  // Ranges take their start but not their end: with 1000 to 2000 ms, a frame at 2000 is dropped.
  if (!ranges_.empty() && std::none_of(ranges_.begin(), ranges_.end(), [nowMs](const auto& r) {
        return nowMs >= r.first - 1e-6 && nowMs < r.second - 1e-6;
      })) {
    return {};
  }
  if (!FrameToRgb(frame, image_)) return Fail("a frame shown cannot be recorded (its format)");
  if (!started_) {
    const int rate = sampleRate_ ? sampleRate_() : 0;
    if (rate <= 0) return Fail("the sound's rate is not known");
    if (std::string e = sink_->Begin(image_.width, image_.height, rate); !e.empty()) {
      return Fail(std::move(e));
    }
    started_ = true;
    rate_ = rate;
    width_ = image_.width;
    height_ = image_.height;
    // The small subtraction keeps rounding noise from adding a sample: a frame at 16.667 ms, a
    // sixtieth of a second, at 44100 Hz is sample 735, not 736.
    firstSample_ = static_cast<uint64_t>(std::ceil(std::max(nowMs, 0.0) * rate / 1000.0 - 1e-6));
  } else if (image_.width != width_ || image_.height != height_) {
    return Fail("the frame size changed from " + std::to_string(width_) + "x" +
                std::to_string(height_) + " to " + std::to_string(image_.width) + "x" +
                std::to_string(image_.height) + " during the recording");
  }
  if (std::string e = sink_->WriteFrame(image_); !e.empty()) return Fail(std::move(e));
  ++framesWritten_;
  return {};
}

std::string RecordSession::OnSamples(const int16_t* interleavedStereo, size_t frames) {
  const uint64_t position = streamPosition_;
  // Advances before any return, so positions stay true to the stream even when samples are
  // dropped.
  streamPosition_ += frames;
  if (!error_.empty()) return error_;
  if (finished_ || !started_ || frames == 0) return {};
  if (!ranges_.empty()) {
    // Each range keeps the samples heard from its start to its end, as a whole recording has them.
    for (const auto& [startMs, endMs] : ranges_) {
      const auto first = static_cast<uint64_t>(std::ceil(startMs * rate_ / 1000.0 - 1e-6));
      const auto last = static_cast<uint64_t>(std::ceil(endMs * rate_ / 1000.0 - 1e-6));
      // Overlap of the range and this block: a range from sample 48000 and a block of 1000 at
      // 47500 give 48000 to 48500, read from 500 stereo pairs in.
      const uint64_t from = std::max(first, position), to = std::min(last, position + frames);
      if (from >= to) continue;
      const size_t count = static_cast<size_t>(to - from);
      if (std::string e = sink_->WriteAudio(interleavedStereo + 2 * (from - position), count);
          !e.empty()) {
        return Fail(std::move(e));
      }
      samplesWritten_ += count;
    }
    return {};
  }
  // With firstSample_ 735, a block of 512 at 512 skips 223 and writes 289; later blocks skip
  // nothing.
  const uint64_t skip =
      firstSample_ > position ? std::min<uint64_t>(firstSample_ - position, frames) : 0;
  if (skip == frames) return {};
  const size_t count = frames - static_cast<size_t>(skip);
  if (std::string e = sink_->WriteAudio(interleavedStereo + 2 * skip, count); !e.empty()) {
    return Fail(std::move(e));
  }
  samplesWritten_ += count;
  return {};
}

void RecordSession::KeepOnly(std::vector<std::pair<double, double>> rangesMs) {
  ranges_ = std::move(rangesMs);
}

std::string RecordSession::Finish() {
  if (finished_) return error_;
  // Set before the sink is closed, so a second call only returns the stored error.
  finished_ = true;
  std::string e = sink_->Finish();
  if (!e.empty()) Fail(std::move(e));
  return error_;
}

}  // namespace platform::capture
