#include "platform/capture/wav_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

namespace platform::capture {
namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerSample = 2;
constexpr size_t kHeaderBytes = 44;
// The RIFF size field is 32 bits: stop counting data before it would overflow.
constexpr uint64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - (kHeaderBytes - 8);

void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  Put16(at, v & 0xFFFF);
  Put16(at + 2, v >> 16);
}

std::array<uint8_t, kHeaderBytes> Header(int sampleRate, uint32_t dataBytes) {
  std::array<uint8_t, kHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  Put32(h.data() + 4, dataBytes + static_cast<uint32_t>(kHeaderBytes - 8));
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put32(h.data() + 16, 16);  // fmt chunk size
  Put16(h.data() + 20, 1);   // PCM
  Put16(h.data() + 22, kChannels);
  Put32(h.data() + 24, static_cast<uint32_t>(sampleRate));
  Put32(h.data() + 28, static_cast<uint32_t>(sampleRate * kChannels * kBytesPerSample));
  Put16(h.data() + 32, kChannels * kBytesPerSample);
  Put16(h.data() + 34, 8 * kBytesPerSample);
  std::memcpy(h.data() + 36, "data", 4);
  Put32(h.data() + 40, dataBytes);
  return h;
}

}  // namespace

WavWriter::~WavWriter() { Close(); }

std::string WavWriter::Open(const std::string& path, int sampleRate) {
  Close();
  if (sampleRate <= 0) return path + ": no sample rate to write the sound at";
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return path + ": cannot create: " + std::strerror(errno);
  path_ = path;
  framesWritten_ = 0;
  failed_ = false;
  sampleRate_ = sampleRate;
  const auto header = Header(sampleRate, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_) != header.size()) {
    failed_ = true;
    return path + ": cannot write the header";
  }
  return {};
}

std::string WavWriter::Write(const int16_t* interleavedStereo, size_t frames) {
  if (file_ == nullptr || failed_) return {};
  const uint64_t frameBytes = kChannels * kBytesPerSample;
  const uint64_t room = kMaxDataBytes / frameBytes - framesWritten_;
  if (frames > room) frames = static_cast<size_t>(room);  // a WAV cannot hold more
  if (frames == 0) return {};
  // The file is little-endian, like every machine this runs on; write the samples as they are.
  static_assert(std::endian::native == std::endian::little);
  if (std::fwrite(interleavedStereo, static_cast<size_t>(frameBytes), frames, file_) != frames) {
    failed_ = true;
    return path_ + ": cannot write the sound: " + std::strerror(errno);
  }
  framesWritten_ += frames;
  return {};
}

std::string WavWriter::Close() {
  if (file_ == nullptr) return {};
  std::string error;
  uint64_t whole = framesWritten_ * kChannels * kBytesPerSample;
  // After a failed write the buffered samples may never have reached the file: count only the
  // whole frames that did.
  if (std::fflush(file_) != 0) failed_ = true;
  struct stat info {};
  if (fstat(fileno(file_), &info) == 0 && info.st_size >= 44) {
    const uint64_t onDisk = static_cast<uint64_t>(info.st_size) - 44;
    whole = std::min(whole, onDisk - onDisk % (kChannels * kBytesPerSample));
  }
  const auto dataBytes = static_cast<uint32_t>(whole);
  const auto header = Header(sampleRate_, dataBytes);
  // Also after a failed write: the header then counts the samples that were written whole, so
  // what reached the disk stays playable.
  if (std::fseek(file_, 0, SEEK_SET) != 0 ||
      std::fwrite(header.data(), 1, header.size(), file_) != header.size() || failed_) {
    error = path_ + ": cannot finish the sound file";
  }
  if (std::fclose(file_) != 0 && error.empty()) error = path_ + ": cannot close the sound file";
  file_ = nullptr;
  return error;
}

}  // namespace platform::capture
