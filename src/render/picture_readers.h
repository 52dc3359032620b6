// Readers of the two picture kinds the demo stores: uncompressed true-colour Targa and 8-bit
// run-length PCX. They decode into a caller's buffer, rows top first, and never write past it.
#pragma once

#include <cstdint>
#include <span>

class DataArchive;

// What one decode buffer holds: 512 x 512 pixels at the reader's bytes per pixel.
constexpr int64_t kMaxPicturePixels = 262144;
constexpr uint32_t kPcxPaletteBytes = 768;

// Reader results: 0 success, 1 missing, 2 and up a picture the readers do not take.
enum PictureReadResult : int {
  kPictureRead = 0,
  kPictureMissing = 1,
  kPictureWrongKind = 2,      // Targa image type other than 2; PCX manufacturer other than 10
  kPictureNotRunLength8 = 3,  // PCX: not 8 bits per pixel, or not run-length encoded
  // Empty, larger than the buffer, a Targa with an ID field or the wrong pixel depth, a PCX with
  // several planes or padded rows.
  kPictureUnsupportedLayout = 4,
  kPictureNoPaletteMarker = 5,  // PCX: the byte after the pixels is not 12
};

// Targa: 3 bytes per pixel (red, green, blue) for ReadTga24, 4 (red, green, blue, alpha) for
// ReadTga32. width and height are set once the header is read, even if the picture is refused.
int ReadTga24(DataArchive& archive, const char* name, int32_t& width, int32_t& height,
              std::span<uint8_t> rgb);
int ReadTga32(DataArchive& archive, const char* name, int32_t& width, int32_t& height,
              std::span<uint8_t> rgba);

// PCX: one palette index per pixel. The palette (256 x red, green, blue) is read only when it
// lies wholly inside the entry; otherwise it keeps what it held.
int ReadPcxArchive(DataArchive& archive, const char* name, int32_t& width, int32_t& height,
                   std::span<uint8_t> indices, std::span<uint8_t, kPcxPaletteBytes> palette);
// The same from a plain file; the palette bytes that the file holds are read whatever follows.
int ReadPcxFile(const char* path, int32_t& width, int32_t& height, std::span<uint8_t> indices,
                std::span<uint8_t, kPcxPaletteBytes> palette);

// What the last refused picture of this thread got wrong: the field and its offset, or what was
// missing. Meaningful after a reader returned a result other than kPictureRead.
const char* PictureFault();
