// Targa and PCX decoding. Every read from the archive is a bounded read: a read that would cross
// the entry's end is skipped and leaves its destination as it was, so a cut picture repeats the
// last value read instead of reading into the next entry.
#include "render/picture_readers.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "platform/files/input_file.h"

namespace {

// Why the last picture was refused, for the loaders' report.
thread_local char faultText[192] = "";

[[gnu::format(printf, 2, 3)]] int Refuse(int result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(faultText, sizeof faultText, format, args);
  va_end(args);
  return result;
}

constexpr uint32_t kTgaHeaderBytes = 18;
constexpr uint8_t kTgaTrueColour = 2;
constexpr uint32_t kPcxHeaderBytes = 128;
constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kPcxRunLength = 1;
constexpr uint8_t kPcxPaletteMarker = 12;
constexpr uint8_t kPcxRunFlag = 0xC0;

int32_t Int16At(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
int32_t Uint16At(const uint8_t* p) { return p[0] | (p[1] << 8); }

// The buffer is the limit, and no buffer may claim more than a decode buffer holds.
bool FitsBuffer(int32_t width, int32_t height, size_t bufferBytes, int bytesPerPixel) {
  if (width <= 0 || height <= 0) return false;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  const int64_t capacity =
      std::min<int64_t>(kMaxPicturePixels, static_cast<int64_t>(bufferBytes / bytesPerPixel));
  return pixels <= capacity;
}

template <int kChannels>
int ReadTga(DataArchive& archive, const char* name, int32_t& width, int32_t& height,
            std::span<uint8_t> out) {
  if (name == nullptr || !archive.Find(name)) return Refuse(kPictureMissing, "no such entry");
  uint8_t header[kTgaHeaderBytes] = {};
  archive.ReadBytes(header, kTgaHeaderBytes);
  if (header[2] != kTgaTrueColour) {
    return Refuse(kPictureWrongKind,
                  "image type at offset 2 is %u, not 2 (uncompressed true colour)", header[2]);
  }
  width = Int16At(header + 12);
  height = Int16At(header + 14);
  // The ID field is not skipped, so a picture with one would decode shifted.
  if (header[0] != 0) {
    return Refuse(kPictureUnsupportedLayout, "image ID length at offset 0 is %u, not 0", header[0]);
  }
  if (header[16] != kChannels * 8) {
    return Refuse(kPictureUnsupportedLayout, "pixel depth at offset 16 is %u, not %d", header[16],
                  kChannels * 8);
  }
  if (!FitsBuffer(width, height, out.size(), kChannels)) {
    return Refuse(kPictureUnsupportedLayout,
                  "width %d (offset 12) by height %d (offset 14) is not 1 to %lld pixels", width,
                  height, static_cast<long long>(kMaxPicturePixels));
  }

  // One pixel as stored (blue, green, red, alpha), kept across pixels for the skipped reads.
  uint8_t stored[4] = {};
  const size_t rowBytes = static_cast<size_t>(width) * kChannels;
  // The file holds the bottom row first; the buffer is filled top row first.
  for (int32_t row = height - 1; row >= 0; --row) {
    uint8_t* dest = out.data() + static_cast<size_t>(row) * rowBytes;
    if (archive.Position() + rowBytes <= archive.End()) {
      // A row wholly inside the entry: one read delivers what byte reads would.
      archive.ReadBytes(dest, static_cast<uint32_t>(rowBytes));
      std::memcpy(stored, dest + rowBytes - kChannels, kChannels);
      for (size_t at = 0; at < rowBytes; at += kChannels) std::swap(dest[at], dest[at + 2]);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      for (int c = 0; c < kChannels; ++c) archive.ReadBytes(&stored[c], 1);
      uint8_t* pixel = dest + static_cast<size_t>(x) * kChannels;
      pixel[0] = stored[2];
      pixel[1] = stored[1];
      pixel[2] = stored[0];
      if constexpr (kChannels == 4) pixel[3] = stored[3];
    }
  }
  return kPictureRead;
}

// Bounded byte reads of the current archive entry.
class ArchiveSource {
 public:
  explicit ArchiveSource(DataArchive& archive, uint64_t start) : archive(archive), start(start) {}
  uint64_t Offset() const { return archive.Position() - start; }
  // False once a read was skipped; value then keeps what it held.
  bool Read(uint8_t& value) {
    archive.ReadBytes(&value, 1);
    return archive.Position() <= archive.End();
  }
  void ReadBlock(uint8_t* dest, uint32_t n) { archive.ReadBytes(dest, n); }

 private:
  DataArchive& archive;
  uint64_t start;
};

// Plain reads of a file; at its end a read delivers nothing.
class FileSource {
 public:
  explicit FileSource(std::FILE* file) : file(file) {}
  uint64_t Offset() const { return static_cast<uint64_t>(std::ftell(file)); }
  bool Read(uint8_t& value) {
    const int c = std::getc(file);
    if (c == EOF) return false;
    value = static_cast<uint8_t>(c);
    return true;
  }
  void ReadBlock(uint8_t* dest, uint32_t n) {
    const size_t got = std::fread(dest, 1, n, file);
    (void)got;  // a short palette keeps the rest of what the buffer held
  }

 private:
  std::FILE* file;
};

// Run-length decoding of `count` indices. Runs go on across line ends; what a run gives beyond
// `count` is dropped. Once the data runs out, every later read would deliver nothing and leave
// `value` as it was, so the rest of the picture repeats the last byte read; filling it at once also
// ends what would otherwise be an endless loop on a trailing empty run.
template <class Source>
void DecodeRuns(Source& source, uint8_t* out, int64_t count) {
  uint8_t value = 0;
  int64_t produced = 0;
  while (produced < count) {
    if (!source.Read(value)) break;
    if (value < kPcxRunFlag) {
      out[produced++] = value;
      continue;
    }
    const int64_t run = value & 0x3F;
    if (!source.Read(value)) break;
    const int64_t written = std::min(run, count - produced);
    std::memset(out + produced, value, static_cast<size_t>(written));
    produced += written;
  }
  if (produced < count) {
    std::memset(out + produced, value, static_cast<size_t>(count - produced));
  }
}

template <class Source>
int ReadPcx(Source& source, const uint8_t* header, int32_t& width, int32_t& height,
            std::span<uint8_t> indices, std::span<uint8_t, kPcxPaletteBytes> palette) {
  if (header[0] != kPcxManufacturer) {
    return Refuse(kPictureWrongKind, "manufacturer at offset 0 is %u, not 10", header[0]);
  }
  if (header[3] != 8) {
    return Refuse(kPictureNotRunLength8, "bits per pixel at offset 3 is %u, not 8", header[3]);
  }
  width = Int16At(header + 8) - Int16At(header + 4) + 1;
  height = Int16At(header + 10) - Int16At(header + 6) + 1;
  if (header[2] != kPcxRunLength) {
    return Refuse(kPictureNotRunLength8, "encoding at offset 2 is %u, not 1 (run-length)",
                  header[2]);
  }
  // Several planes or padded rows would need a line-by-line decoder that the demo never had.
  if (header[65] != 1) {
    return Refuse(kPictureUnsupportedLayout, "plane count at offset 65 is %u, not 1", header[65]);
  }
  if (Uint16At(header + 66) != width) {
    return Refuse(kPictureUnsupportedLayout, "bytes per line at offset 66 is %d, not the width %d",
                  Uint16At(header + 66), width);
  }
  if (!FitsBuffer(width, height, indices.size(), 1)) {
    return Refuse(kPictureUnsupportedLayout,
                  "width %d by height %d (offsets 4 to 11) is not 1 to %lld pixels", width, height,
                  static_cast<long long>(kMaxPicturePixels));
  }

  DecodeRuns(source, indices.data(), static_cast<int64_t>(width) * height);
  uint8_t marker = 0;
  const uint64_t markerAt = source.Offset();
  source.Read(marker);
  if (marker != kPcxPaletteMarker) {
    return Refuse(kPictureNoPaletteMarker, "palette marker at offset %llu is %u, not 12",
                  static_cast<unsigned long long>(markerAt), marker);
  }
  source.ReadBlock(palette.data(), kPcxPaletteBytes);
  return kPictureRead;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int ReadTga24(DataArchive& archive, const char* name, int32_t& width, int32_t& height,
              std::span<uint8_t> rgb) {
  return ReadTga<3>(archive, name, width, height, rgb);
}

int ReadTga32(DataArchive& archive, const char* name, int32_t& width, int32_t& height,
              std::span<uint8_t> rgba) {
  return ReadTga<4>(archive, name, width, height, rgba);
}

int ReadPcxArchive(DataArchive& archive, const char* name, int32_t& width, int32_t& height,
                   std::span<uint8_t> indices, std::span<uint8_t, kPcxPaletteBytes> palette) {
  if (name == nullptr || !archive.Find(name)) return Refuse(kPictureMissing, "no such entry");
  const uint64_t start = archive.Position();
  uint8_t header[kPcxHeaderBytes] = {};
  archive.ReadBytes(header, kPcxHeaderBytes);
  ArchiveSource source(archive, start);
  return ReadPcx(source, header, width, height, indices, palette);
}

int ReadPcxFile(const char* path, int32_t& width, int32_t& height, std::span<uint8_t> indices,
                std::span<uint8_t, kPcxPaletteBytes> palette) {
  if (path == nullptr) return Refuse(kPictureMissing, "no file name");
  // Not blocking: a FIFO must be refused by the check below, not waited on.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refuse(kPictureMissing, "%s", std::strerror(errno));
  std::string notRegular;
  // No picture the buffers take is near a gigabyte; the limit only refuses absurd files.
  if (!platform::CheckInputDescriptor(fd, path, uint64_t{1} << 30, notRegular)) {
    close(fd);
    // The report names the file already.
    return Refuse(kPictureUnsupportedLayout, "%s", notRegular.c_str() + std::strlen(path) + 2);
  }
  std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "rb"));
  if (!file) {
    close(fd);
    return Refuse(kPictureMissing, "%s", std::strerror(errno));
  }
  uint8_t header[kPcxHeaderBytes] = {};
  // A short header leaves zeros, which no check accepts.
  if (const size_t got = std::fread(header, 1, kPcxHeaderBytes, file.get());
      got != kPcxHeaderBytes) {
    return Refuse(kPictureWrongKind, "the file is %zu bytes long, shorter than the %u-byte header",
                  got, kPcxHeaderBytes);
  }
  FileSource source(file.get());
  return ReadPcx(source, header, width, height, indices, palette);
}

const char* PictureFault() { return faultText; }
