// Targa and PCX decoding. Every read from the archive is a bounded read: a read that would cross
// the entry's end is skipped and leaves its destination as it was, so a cut picture repeats the
// last value read instead of reading into the next entry.
#include "render/picture_readers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "archive/data_archive.h"

namespace {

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
  if (name == nullptr || !archive.Find(name)) return kPictureMissing;
  uint8_t header[kTgaHeaderBytes] = {};
  archive.ReadBytes(header, kTgaHeaderBytes);
  if (header[2] != kTgaTrueColour) return kPictureWrongKind;
  width = Int16At(header + 12);
  height = Int16At(header + 14);
  // The ID field is not skipped, so a picture with one would decode shifted.
  if (header[0] != 0 || header[16] != kChannels * 8) return kPictureUnsupportedLayout;
  if (!FitsBuffer(width, height, out.size(), kChannels)) return kPictureUnsupportedLayout;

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
  explicit ArchiveSource(DataArchive& archive) : archive(archive) {}
  // False once a read was skipped; value then keeps what it held.
  bool Read(uint8_t& value) {
    archive.ReadBytes(&value, 1);
    return archive.Position() <= archive.End();
  }
  void ReadBlock(uint8_t* dest, uint32_t n) { archive.ReadBytes(dest, n); }

 private:
  DataArchive& archive;
};

// Plain reads of a file; at its end a read delivers nothing.
class FileSource {
 public:
  explicit FileSource(std::FILE* file) : file(file) {}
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
  if (header[0] != kPcxManufacturer) return kPictureWrongKind;
  if (header[3] != 8) return kPictureNotRunLength8;
  width = Int16At(header + 8) - Int16At(header + 4) + 1;
  height = Int16At(header + 10) - Int16At(header + 6) + 1;
  if (header[2] != kPcxRunLength) return kPictureNotRunLength8;
  // Several planes or padded rows would need a line-by-line decoder that the demo never had.
  if (header[65] != 1 || Uint16At(header + 66) != width) return kPictureUnsupportedLayout;
  if (!FitsBuffer(width, height, indices.size(), 1)) return kPictureUnsupportedLayout;

  DecodeRuns(source, indices.data(), static_cast<int64_t>(width) * height);
  uint8_t marker = 0;
  source.Read(marker);
  if (marker != kPcxPaletteMarker) return kPictureNoPaletteMarker;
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
  if (name == nullptr || !archive.Find(name)) return kPictureMissing;
  uint8_t header[kPcxHeaderBytes] = {};
  archive.ReadBytes(header, kPcxHeaderBytes);
  ArchiveSource source(archive);
  return ReadPcx(source, header, width, height, indices, palette);
}

int ReadPcxFile(const char* path, int32_t& width, int32_t& height, std::span<uint8_t> indices,
                std::span<uint8_t, kPcxPaletteBytes> palette) {
  if (path == nullptr) return kPictureMissing;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
  if (!file) return kPictureMissing;
  uint8_t header[kPcxHeaderBytes] = {};
  // A short header leaves zeros, which no check accepts.
  if (std::fread(header, 1, kPcxHeaderBytes, file.get()) != kPcxHeaderBytes) {
    return kPictureWrongKind;
  }
  FileSource source(file.get());
  return ReadPcx(source, header, width, height, indices, palette);
}
