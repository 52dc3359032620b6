// A 16-bit stereo PCM WAV file written as the samples arrive; the header's sizes are patched when
// the file is closed, so a file cut short by a crash still opens as an (empty-sized) WAV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform::capture {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates the file with a provisional header. Returns an error text, empty on success.
  std::string Open(const std::string& path, int sampleRate);
  // Appends interleaved stereo frames.
  std::string Write(const int16_t* interleavedStereo, size_t frames);
  // Patches the RIFF and data sizes and closes the file. Safe to call more than once.
  std::string Close();

  bool IsOpen() const { return file_ != nullptr; }
  uint64_t FramesWritten() const { return framesWritten_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  uint64_t framesWritten_ = 0;
  bool failed_ = false;
  int sampleRate_ = 0;
};

}  // namespace platform::capture
