// The Targa and PCX readers on small archives: decoding order, result codes, the refused layouts,
// the run-length rules and what a cut entry leaves behind.
#include "render/picture_readers.h"

#include <gtest/gtest.h>

#include <array>

#include "render/picture_fixture.h"

namespace {

// Packs tiny Targa and PCX pictures into an archive or a plain file, runs the readers on them and
// compares result code, size, pixels and palette with the expected values. GuardedBuffer is the
// usual target: the reader gets only the front part through Span, and the marker bytes behind it
// show a write past the end. The front starts with the same marker value, so a test can also tell
// that a refused picture wrote nothing at all.
constexpr uint8_t kUntouched = 0xAB;

// A decode buffer of `pixels` pixels with a guard band behind it that no reader may touch.
struct GuardedBuffer {
  // Everything starts as kUntouched and the last 64 bytes stay outside Span, so GuardedBuffer(12)
  // holds 76 bytes and offers 12.
  GuardedBuffer(size_t bytes) : storage(bytes + 64, kUntouched), size(bytes) {}
  std::span<uint8_t> Span() { return {storage.data(), size}; }
  bool GuardIntact() const {
    for (size_t i = size; i < storage.size(); ++i) {
      if (storage[i] != kUntouched) return false;
    }
    return true;
  }
  Bytes Decoded() const { return {storage.begin(), storage.begin() + static_cast<long>(size)}; }
  std::vector<uint8_t> storage;
  size_t size;
};

using Palette = std::array<uint8_t, kPcxPaletteBytes>;

}  // namespace

TEST(TargaReader, StoresTheFirstFileRowAtTheBottomAndSwapsToRedGreenBlue) {
  PictureFolder folder;
  // Stored rows: (red, green) then (blue, white), each pixel blue, green, red.
  const Bytes stored = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
  // The empty header gives a 2 x 2 picture of 24 bits, so the twelve stored bytes fill it exactly.
  auto archive = folder.Archive({{"p.tga", Tga({}, stored)}});
  GuardedBuffer buffer(12);
  int32_t width = 0, height = 0;
  ASSERT_EQ(ReadTga24(*archive, "p.tga", width, height, buffer.Span()), kPictureRead);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  // The second stored row comes out first: its 255, 0, 0 becomes 0, 0, 255, followed by white. Red
  // and green, stored first, end the buffer.
  EXPECT_EQ(buffer.Decoded(), (Bytes{0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
}

TEST(TargaReader, ThirtyTwoBitKeepsAlphaAfterTheColour) {
  PictureFolder folder;
  TgaHeader header{.width = 2, .height = 1, .depth = 32};
  auto archive = folder.Archive({{"p.tga", Tga(header, {1, 2, 3, 4, 5, 6, 7, 8})}});
  GuardedBuffer buffer(8);
  int32_t width = 0, height = 0;
  ASSERT_EQ(ReadTga32(*archive, "p.tga", width, height, buffer.Span()), kPictureRead);
  // Only blue and red change places: 1, 2, 3, 4 becomes 3, 2, 1, 4, so alpha is the fourth byte
  // before and after.
  EXPECT_EQ(buffer.Decoded(), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

TEST(TargaReader, CutEntryRepeatsTheLastValuesRead) {
  PictureFolder folder;
  // One whole pixel, then only blue and green of the next; nothing more.
  auto archive = folder.Archive({{"cut.tga", Tga({}, {1, 2, 3, 4, 5})}});
  GuardedBuffer buffer(12);
  int32_t width = 0, height = 0;
  // Running out of pixel data is no error here. The second stored row has no bytes at all and
  // becomes two copies of 3, 5, 4 at the front of the buffer.
  ASSERT_EQ(ReadTga24(*archive, "cut.tga", width, height, buffer.Span()), kPictureRead);
  // Bottom row (read first): (3,2,1) then red kept from the first pixel with the new green, blue.
  EXPECT_EQ(buffer.Decoded(), (Bytes{3, 5, 4, 3, 5, 4, 3, 2, 1, 3, 5, 4}));
}

// An unusable image type answers kPictureWrongKind. A usable type with an ID field, the wrong
// depth or an impossible size answers kPictureUnsupportedLayout.
TEST(TargaReader, RefusesWhatItCannotDecodeWithoutWritingPastTheBuffer) {
  struct Case {
    const char* what;
    TgaHeader header;
    bool thirtyTwo;
    int expected;
  };
  const Case cases[] = {
      {"run-length type", {.imageType = 10}, false, kPictureWrongKind},
      {"colour-mapped type", {.imageType = 1}, false, kPictureWrongKind},
      {"ID field", {.idLength = 4}, false, kPictureUnsupportedLayout},
      {"32-bit picture for the 24-bit reader", {.depth = 32}, false, kPictureUnsupportedLayout},
      {"24-bit picture for the 32-bit reader", {.depth = 24}, true, kPictureUnsupportedLayout},
      {"zero width", {.width = 0}, false, kPictureUnsupportedLayout},
      {"negative height", {.height = -2}, false, kPictureUnsupportedLayout},
      {"more pixels than the buffer", {.width = 3, .height = 3}, false, kPictureUnsupportedLayout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureFolder folder;
    // 256 bytes are more than any case needs (3 x 3 at 24 bits takes 27), so no refusal here can
    // come from missing pixel data.
    const Bytes pixels(64 * 4, 0x11);
    auto archive = folder.Archive({{"p.tga", Tga(c.header, pixels)}});
    GuardedBuffer buffer(c.thirtyTwo ? 16 : 12);  // room for 2 x 2 only
    int32_t width = 0, height = 0;
    const int result = c.thirtyTwo ? ReadTga32(*archive, "p.tga", width, height, buffer.Span())
                                   : ReadTga24(*archive, "p.tga", width, height, buffer.Span());
    EXPECT_EQ(result, c.expected);
    EXPECT_TRUE(buffer.GuardIntact());
  }
}

TEST(TargaReader, RefusesMoreThanADecodeBufferHoldsEvenWithRoomToSpare) {
  PictureFolder folder;
  auto archive = folder.Archive({{"big.tga", Tga({.width = 513, .height = 512}, {})}});
  // The span holds all 787,968 bytes the picture needs, so it is the reader's own limit that
  // refuses 513 x 512. The missing pixel data cannot be the cause, because a cut entry still gives
  // kPictureRead.
  std::vector<uint8_t> roomy(513 * 512 * 3);
  int32_t width = 0, height = 0;
  EXPECT_EQ(ReadTga24(*archive, "big.tga", width, height, roomy), kPictureUnsupportedLayout);
}

TEST(PictureReaders, MissingEntryOrFileAndCutHeader) {
  PictureFolder folder;
  // Each entry is one byte short of its header, which is 18 bytes for Targa and 128 for PCX. The
  // fill values are a valid Targa image type, 2, and the PCX manufacturer byte, 10, so a header
  // taken over in part would pass the kind check and show up as a different result.
  auto archive = folder.Archive({{"short.tga", Bytes(17, 2)}, {"short.pcx", Bytes(127, 10)}});
  GuardedBuffer buffer(16);
  Palette palette{};
  int32_t width = 0, height = 0;
  EXPECT_EQ(ReadTga24(*archive, "none.tga", width, height, buffer.Span()), kPictureMissing);
  EXPECT_EQ(ReadTga32(*archive, "none.tga", width, height, buffer.Span()), kPictureMissing);
  EXPECT_EQ(ReadPcxArchive(*archive, "none.pcx", width, height, buffer.Span(), palette),
            kPictureMissing);
  // Kept in a named string because ReadPcxFile takes a bare character pointer, which must stay
  // valid during the call.
  const std::string missingFile = (folder.Path() / "none.pcx").string();
  EXPECT_EQ(ReadPcxFile(missingFile.c_str(), width, height, buffer.Span(), palette),
            kPictureMissing);
  // A header block that crosses the entry's end is not read at all.
  EXPECT_EQ(ReadTga24(*archive, "short.tga", width, height, buffer.Span()), kPictureWrongKind);
  EXPECT_EQ(ReadPcxArchive(*archive, "short.pcx", width, height, buffer.Span(), palette),
            kPictureWrongKind);
  EXPECT_TRUE(buffer.GuardIntact());
}

// A byte with its two top bits set starts a run: the low six bits are the count and the next byte
// is the value, so 0xC3 means three and 0xC0 none. A byte below 0xC0 is a pixel itself.
TEST(PcxReader, RunsCrossLineEndsEmptyRunsWriteNothingAndExcessIsDropped) {
  PictureFolder folder;
  // 3 x 2: a plain 1, an empty run whose value 7 is consumed, a run of 3 twos across the line end,
  // then a run of 5 nines of which only 2 fit.
  const Bytes runs = {0x01, 0xC0, 0x07, 0xC3, 0x02, 0xC5, 0x09};
  auto archive = folder.Archive({{"p.pcx", Pcx({.width = 3, .height = 2}, runs)}});
  GuardedBuffer buffer(6);
  Palette palette{};
  int32_t width = 0, height = 0;
  ASSERT_EQ(ReadPcxArchive(*archive, "p.pcx", width, height, buffer.Span(), palette), kPictureRead);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(buffer.Decoded(), (Bytes{1, 2, 2, 2, 9, 9}));
  EXPECT_TRUE(buffer.GuardIntact());
  // ASSERT stops at the first wrong byte instead of reporting up to 768 of them.
  for (size_t i = 0; i < palette.size(); ++i) ASSERT_EQ(palette[i], PaletteByte(i)) << i;
}

TEST(PcxReader, SizeComesFromTheCornersWhateverTheOrigin) {
  PictureFolder folder;
  // The corners are inclusive: x from -5 to -4 gives -4 + 5 + 1 = 2 columns, and y from 100 to 101
  // gives 2 rows.
  const PcxHeader header{.width = 2, .height = 2, .xmin = -5, .ymin = 100};
  auto archive = folder.Archive({{"p.pcx", Pcx(header, {0xC4, 0x03})}});
  GuardedBuffer buffer(4);
  Palette palette{};
  int32_t width = 0, height = 0;
  ASSERT_EQ(ReadPcxArchive(*archive, "p.pcx", width, height, buffer.Span(), palette), kPictureRead);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(buffer.Decoded(), (Bytes{3, 3, 3, 3}));
}

TEST(PcxReader, PaletteMarkerAndCutPalette) {
  PictureFolder folder;
  const Bytes runs = {0x05, 0x06, 0x07, 0x08};
  // The last two arguments set the marker byte and the number of palette bytes behind it: 11 is a
  // wrong marker, 767 is one byte short of a palette, and 0 leaves the marker alone.
  auto archive = folder.Archive({{"eleven.pcx", Pcx({}, runs, 11)},
                                 {"cut.pcx", Pcx({}, runs, 12, 767)},
                                 {"bare.pcx", Pcx({}, runs, 12, 0)}});
  GuardedBuffer buffer(4);
  Palette untouched;
  untouched.fill(kUntouched);
  // One palette serves all three reads and must still equal its starting fill, so neither the
  // wrong marker nor the 767 available bytes may store even part of a palette.
  Palette palette = untouched;
  int32_t width = 0, height = 0;
  EXPECT_EQ(ReadPcxArchive(*archive, "eleven.pcx", width, height, buffer.Span(), palette),
            kPictureNoPaletteMarker);
  for (const char* name : {"cut.pcx", "bare.pcx"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadPcxArchive(*archive, name, width, height, buffer.Span(), palette), kPictureRead);
    EXPECT_EQ(buffer.Decoded(), runs);
    EXPECT_EQ(palette, untouched);
  }
}

// Once the data ends, a further read gives the previous byte again, or 0 if there was none. With
// 0x04, 0xC3 the missing value becomes 0xC3 and three pixels are written; the next control byte is
// 0xC3 as well, and two more pixels fill the line of six. The result is kPictureNoPaletteMarker
// although the pixels are complete.
TEST(PcxReader, CutPixelDataRepeatsTheLastByteAndThenMissesTheMarker) {
  struct Case {
    const char* what;
    Bytes runs;
    Bytes decoded;
  };
  const Case cases[] = {
      {"plain bytes", {0x04, 0x05}, {4, 5, 5, 5, 5, 5}},
      {"run without its value", {0x04, 0xC3}, {4, 0xC3, 0xC3, 0xC3, 0xC3, 0xC3}},
      // An empty run at the very end would loop for ever if the decoder kept trying.
      {"empty run without its value", {0x04, 0xC0}, {4, 0xC0, 0xC0, 0xC0, 0xC0, 0xC0}},
      {"nothing at all", {}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureFolder folder;
    auto archive = folder.Archive({{"cut.pcx", Pcx({.width = 6, .height = 1}, c.runs, -1, 0)}});
    GuardedBuffer buffer(6);
    Palette palette{};
    int32_t width = 0, height = 0;
    EXPECT_EQ(ReadPcxArchive(*archive, "cut.pcx", width, height, buffer.Span(), palette),
              kPictureNoPaletteMarker);
    EXPECT_EQ(buffer.Decoded(), c.decoded);
  }
}

// The second case breaks two fields at once, which fixes the order: the manufacturer is checked
// before the bit depth. The last one needs 4 x 2 = 8 bytes where the buffer offers 4.
TEST(PcxReader, RefusedHeaders) {
  struct Case {
    const char* what;
    PcxHeader header;
    int expected;
  };
  const Case cases[] = {
      {"not a PCX", {.manufacturer = 9}, kPictureWrongKind},
      {"manufacturer checked first", {.manufacturer = 9, .bitsPerPixel = 4}, kPictureWrongKind},
      {"4 bits per pixel", {.bitsPerPixel = 4}, kPictureNotRunLength8},
      {"not run-length", {.encoding = 0}, kPictureNotRunLength8},
      {"three planes", {.planes = 3}, kPictureUnsupportedLayout},
      {"odd width padded to an even line",
       {.width = 3, .bytesPerLine = 4},
       kPictureUnsupportedLayout},
      {"corners reversed", {.width = -1}, kPictureUnsupportedLayout},
      {"more pixels than the buffer", {.width = 4, .height = 2}, kPictureUnsupportedLayout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureFolder folder;
    auto archive = folder.Archive({{"p.pcx", Pcx(c.header, Bytes(16, 0x01))}});
    GuardedBuffer buffer(4);
    Palette palette{};
    int32_t width = 0, height = 0;
    EXPECT_EQ(ReadPcxArchive(*archive, "p.pcx", width, height, buffer.Span(), palette), c.expected);
    EXPECT_TRUE(buffer.GuardIntact());
    // The refusal has to come before the first pixel is stored, so all four bytes still hold the
    // marker although the entry has 16 bytes to decode.
    EXPECT_EQ(buffer.Decoded(), Bytes(4, kUntouched));
  }
}

TEST(PcxReader, PlainFileDecodesLikeTheArchiveEntry) {
  PictureFolder folder;
  const Bytes picture = Pcx({.width = 2, .height = 2}, {0xC3, 0x10, 0x20});
  const std::string path = folder.Write("plain.pcx", picture).string();
  GuardedBuffer buffer(4);
  Palette palette{};
  int32_t width = 0, height = 0;
  ASSERT_EQ(ReadPcxFile(path.c_str(), width, height, buffer.Span(), palette), kPictureRead);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(buffer.Decoded(), (Bytes{0x10, 0x10, 0x10, 0x20}));
  // Byte 601 is the green part of colour 200, since each colour takes three bytes.
  EXPECT_EQ(palette[3 * 200 + 1], PaletteByte(3 * 200 + 1));

  const std::string eleven = folder.Write("eleven.pcx", Pcx({}, Bytes(4, 1), 11)).string();
  EXPECT_EQ(ReadPcxFile(eleven.c_str(), width, height, buffer.Span(), palette),
            kPictureNoPaletteMarker);
}
