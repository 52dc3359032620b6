// The seven loaders on the software device: slot numbering, each format's pixels as they land in
// the texture (read back through a lock, row by row by the pitch), and the pictures that stop the
// demo with "Error loading".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/options.h"
#include "render/picture_fixture.h"
#include "render/renderer.h"

namespace {

using Texels = std::vector<uint16_t>;

// A 2 x 2 picture: first stored row pure red, pure green; second pure blue, white.
Bytes RedGreenBlueWhite() { return Tga({}, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}); }

// Indices 0, 0x80 and 255 in one row.
Bytes ThreeIndices() { return Pcx({.width = 3, .height = 1}, {0x00, 0x80, 0xC1, 0xFF}); }

// Gives each test a fresh Renderer on the software device and a folder for its pictures. Tests
// load pictures into texture slots, read the texels back through ReadBack, and leave the clean-up
// of the slots to TearDown.
class PictureLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The option is set before the Renderer is made and the window opened, so the tests can run on
    // a machine without a display.
    platform::GetOptions().headless = true;
    renderer = std::make_unique<Renderer>();
    ASSERT_NE(renderer->InitWindowed(64, 64, kDeviceSoftware, "loaders", nullptr, SW_HIDE,
                                     DefWindowProcA),
              nullptr);
  }

  void TearDown() override {
    // Slots live for the whole run in the demo; a test gives its own back.
    for (int slot = 0; slot < renderer->textureCount; ++slot) {
      // A slot holds only what its format needed: a palette for palettized textures, or an index
      // copy where palettized textures weren't available. The pointers have to be checked one by
      // one, and before the reset below, since the renderer holds the arrays.
      if (renderer->palettes[slot] != nullptr) renderer->palettes[slot]->Release();
      if (renderer->textures[slot] != nullptr) renderer->textures[slot]->Release();
      if (renderer->textureSurfaces[slot] != nullptr) renderer->textureSurfaces[slot]->Release();
      delete[] renderer->indexCopies[slot];
    }
    renderer.reset();
  }

  // The texture as it landed: width x height pixels of `bytes` each, read row by row by the pitch.
  template <class Pixel>
  std::vector<Pixel> ReadBack(uint32_t slot, int* width = nullptr) {
    std::vector<Pixel> pixels;
    IDirectDrawSurface4* surface = renderer->GetTextureSurface(slot);
    if (surface == nullptr) {
      // The failure is recorded and an empty vector returned, so the caller's comparison fails too
      // and no null surface is used.
      ADD_FAILURE() << "no surface in slot " << slot;
      return pixels;
    }
    DDSURFACEDESC2 d = {};
    // DirectDraw expects the caller to fill in the structure's size before a call that writes to
    // it.
    d.size = sizeof(d);
    if (FAILED(surface->Lock(nullptr, &d, 0, nullptr))) {
      ADD_FAILURE() << "lock refused";
      return pixels;
    }
    // Pixel has to match the texture's depth: uint16_t for the packed formats, uint8_t for palette
    // indices.
    EXPECT_EQ(d.pixelFormat.rgbBitCount, sizeof(Pixel) * 8);
    pixels.resize(static_cast<size_t>(d.width) * d.height);
    for (DWORD y = 0; y < d.height; ++y) {
      // Copies only the width of each row and leaves out the padding up to the pitch, so the
      // result can be compared with a plain list of texels.
      std::memcpy(pixels.data() + y * d.width, static_cast<uint8_t*>(d.surface) + y * d.pitch,
                  d.width * sizeof(Pixel));
    }
    surface->Unlock(nullptr);
    if (width != nullptr) *width = static_cast<int>(d.width);
    return pixels;
  }

  std::unique_ptr<Renderer> renderer;
  PictureFolder folder;
};

}  // namespace

TEST_F(PictureLoaderTest, SlotsFollowLoadOrderAndTheSamePictureTakesANewSlotEachTime) {
  auto archive = folder.Archive({{"a.tga", RedGreenBlueWhite()}, {"b.pcx", ThreeIndices()}});
  // Formats 2 and 5 read PCX and the others here TGA. Loads 5 and 6 ask for the same picture in
  // the same format, and they still have to get two separate textures.
  const int32_t formats[] = {0, 2, 3, 4, 5, 0, 0, 2, 5, 3};
  for (uint32_t i = 0; i < 10; ++i) {
    const int32_t format = formats[i];
    const char* name = (format == 2 || format == 5) ? "b.pcx" : "a.tga";
    EXPECT_EQ(renderer->LoadTexture(archive.get(), name, format), i) << "load " << i;
  }
  EXPECT_EQ(renderer->TextureCount(), 10);
  EXPECT_NE(renderer->textures[5], renderer->textures[6]);
}

TEST_F(PictureLoaderTest, TargaFormatsInFiveSixFive) {
  auto archive = folder.Archive(
      {{"p.tga", RedGreenBlueWhite()}, {"black.tga", Tga({.width = 1, .height = 1}, {0, 0, 0})}});
  // The expected numbers below hold only for 5-6-5, so the test stops here if the device offers
  // another layout.
  ASSERT_EQ(renderer->OpaqueLayout()[1].mask, 0x07E0u) << "the device should offer 5-6-5";
  struct Case {
    int32_t format;
    Texels rgbw;  // top row, then bottom row
    uint16_t black;
  };
  // The second stored row is the top one, so blue and white come first. The half format turns 255
  // into 127, which is 15 in five bits and 31 in six: white becomes 0x7BEF. The negative half
  // inverts before halving, so black becomes 0x7BEF and white 0x0000, while blue gives 127, 127,
  // 0, or 0x7BE0.
  const Case cases[] = {
      {kPictureTga24, {0x001F, 0xFFFF, 0xF800, 0x07E0}, 0x0000},
      {kPictureTga24Half, {0x000F, 0x7BEF, 0x7800, 0x03E0}, 0x0000},
      {kPictureTga24NegativeHalf, {0x7BE0, 0x0000, 0x03EF, 0x780F}, 0x7BEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Each load takes a new slot, and the slot number it returns goes straight to ReadBack.
    EXPECT_EQ(ReadBack<uint16_t>(renderer->LoadTexture(archive.get(), "p.tga", c.format)), c.rgbw);
    EXPECT_EQ(ReadBack<uint16_t>(renderer->LoadTexture(archive.get(), "black.tga", c.format)),
              Texels{c.black});
  }
}

TEST_F(PictureLoaderTest, AlphaFormatsInFourFourFourFour) {
  // Alpha sits in the top four bits, then red, green and blue. These two checks guard the numbers
  // below, which assume that order.
  ASSERT_EQ(renderer->AlphaLayout()[3].mask, 0xF000u) << "the device should offer 4-4-4-4";
  ASSERT_EQ(renderer->AlphaLayout()[0].mask, 0x0F00u);
  auto archive = folder.Archive({{"p.pcx", ThreeIndices()},
                                 {"p32.tga", Tga({.width = 2, .height = 1, .depth = 32},
                                                 {0x10, 0x80, 0xFF, 0x40, 0, 0, 0, 0})}});
  // Index 0, 0x80, 255: format 2 inverts all four channels, format 5 keeps the index as alpha.
  EXPECT_EQ(ReadBack<uint16_t>(renderer->LoadTexture(archive.get(), "p.pcx", kPicturePcxInverse)),
            (Texels{0xFFFF, 0x7777, 0x0000}));
  // The colour is the inverted index in both formats. For 0x80 that is 127, or 7 in four bits, and
  // the kept index gives an alpha of 8, hence 0x8777.
  EXPECT_EQ(
      ReadBack<uint16_t>(renderer->LoadTexture(archive.get(), "p.pcx", kPicturePcxAlphaIndex)),
      (Texels{0x0FFF, 0x8777, 0xF000}));
  // The stored bytes are blue 0x10, green 0x80, red 0xFF and alpha 0x40. The upper four bits of
  // each, in the order alpha, red, green, blue, make 0x4F81.
  EXPECT_EQ(ReadBack<uint16_t>(renderer->LoadTexture(archive.get(), "p32.tga", kPictureTga32)),
            (Texels{0x4F81, 0x0000}));
}

TEST_F(PictureLoaderTest, AlphaFormatsWithoutAnAlphaTextureFormatGiveNoTexture) {
  auto archive = folder.Archive({{"p.pcx", ThreeIndices()}});
  TextureFormatLists& lists = GetTextureFormatLists();
  // The format list is reached through a global function, so the count is put back after the load.
  // The check in between is an EXPECT, which lets the test go on to the restore even when it
  // fails.
  const int alphaFormats = lists.countAlpha;
  lists.countAlpha = 0;
  EXPECT_EQ(renderer->LoadTexture(archive.get(), "p.pcx", kPicturePcxAlphaIndex), kNoTexture);
  lists.countAlpha = alphaFormats;
  // A load that fails must not use up a slot number.
  EXPECT_EQ(renderer->TextureCount(), 0);
}

TEST_F(PictureLoaderTest, PlainPcxFileBecomesAPalettizedTexture) {
  ASSERT_TRUE(renderer->PalettizedAvailable());
  const std::string path = folder.Write("plain.pcx", ThreeIndices()).string();
  // This format takes the name as a path on disk, so no archive is needed.
  const uint32_t slot = renderer->LoadTexture(nullptr, path.c_str(), kPicturePcxFile);
  ASSERT_EQ(slot, 0u);
  // The texels are the indices themselves, one byte each; the colours come from the palette
  // attached to the slot.
  EXPECT_EQ(ReadBack<uint8_t>(slot), (std::vector<uint8_t>{0x00, 0x80, 0xFF}));
  ASSERT_NE(renderer->palettes[slot], nullptr);
  PALETTEENTRY entries[256];
  ASSERT_TRUE(SUCCEEDED(renderer->palettes[slot]->GetEntries(0, 0, 256, entries)));
  // The first, a middle and the last entry are enough to catch a shift or a channel swap: entry
  // 0x80 is (128, 127, 64).
  for (int i : {0, 0x80, 255}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].red, PaletteByte(3 * i));
    EXPECT_EQ(entries[i].green, PaletteByte(3 * i + 1));
    EXPECT_EQ(entries[i].blue, PaletteByte(3 * i + 2));
    EXPECT_EQ(entries[i].flags, 1);
  }
  // The texture already holds the indices, so no separate copy is kept.
  EXPECT_EQ(renderer->indexCopies[slot], nullptr);
}

TEST_F(PictureLoaderTest, PlainPcxFileWithoutPalettizedTexturesKeepsItsIndices) {
  // Switches palettized textures off after the device was set up, so the same file takes the other
  // path: colours looked up at load time and the indices saved beside the texture.
  renderer->palettizedAvailable = 0;
  const std::string path = folder.Write("plain.pcx", ThreeIndices()).string();
  const uint32_t slot = renderer->LoadTexture(nullptr, path.c_str(), kPicturePcxFile);
  ASSERT_EQ(slot, 0u);
  // Palette entry i is (i, 255 - i, i / 2), packed into 5-6-5.
  EXPECT_EQ(ReadBack<uint16_t>(slot), (Texels{0x07E0, 0x83E8, 0xF80F}));
  ASSERT_NE(renderer->indexCopies[slot], nullptr);
  EXPECT_EQ(renderer->indexCopyWidth[slot], 3);
  EXPECT_EQ(renderer->indexCopyHeight[slot], 1);
  // The copy holds the decoded indices without the run byte 0xC1. It is an array that TearDown
  // deletes.
  EXPECT_EQ(std::vector<uint8_t>(renderer->indexCopies[slot], renderer->indexCopies[slot] + 3),
            (std::vector<uint8_t>{0x00, 0x80, 0xFF}));
}

TEST_F(PictureLoaderTest, UnreadablePicturesAreReportedByName) {
  // 36 bytes are more than a 2 by 2 picture needs at 24 or 32 bits, so the small pictures can't
  // fail for lack of data, only for the header field they are about.
  const Bytes ninePixels(9 * 4, 0x22);
  auto archive = folder.Archive({
      {"rle.tga", Tga({.imageType = 10}, ninePixels)},
      {"id.tga", Tga({.idLength = 3}, ninePixels)},
      {"deep.tga", Tga({.depth = 32}, ninePixels)},
      {"shallow.tga", Tga({.depth = 24}, ninePixels)},
      {"huge.tga", Tga({.width = 1024, .height = 512}, ninePixels)},
      {"empty.tga", Tga({.width = 0}, ninePixels)},
      {"flat.pcx", Pcx({.height = 0}, {0x01})},
      {"marker.pcx", Pcx({}, {0x01, 0x02, 0x03, 0x04}, 11)},
      {"planes.pcx", Pcx({.planes = 3}, {0x01, 0x02, 0x03, 0x04})},
      {"odd.pcx", Pcx({.width = 3, .bytesPerLine = 4}, {0x01, 0x02, 0x03, 0x04})},
      {"huge.pcx", Pcx({.width = 600, .height = 600}, {0x01})},
  });
  // The message box names the picture; standard error also says what is wrong, and where.
  struct Case {
    const char* name;
    int32_t format;
    const char* fault;
  };
  // Each text starts with the field that is wrong, often with its offset in the file. The marker
  // of marker.pcx, for instance, follows 128 header bytes and four bytes of runs, hence 132.
  const Case cases[] = {
      {"missing.tga", kPictureTga24, "no such entry"},
      {"rle.tga", kPictureTga24, "image type at offset 2 is 10, not 2 (uncompressed true colour)"},
      {"rle.tga", kPictureTga32, "image type at offset 2 is 10"},
      {"id.tga", kPictureTga24Half, "image ID length at offset 0 is 3, not 0"},
      {"deep.tga", kPictureTga24, "pixel depth at offset 16 is 32, not 24"},
      {"shallow.tga", kPictureTga32, "pixel depth at offset 16 is 24, not 32"},
      {"huge.tga", kPictureTga24, "width 1024 (offset 12) by height 512 (offset 14) is not 1 to"},
      {"empty.tga", kPictureTga24, "width 0 (offset 12)"},
      {"flat.pcx", kPicturePcxInverse, "width 4 by height 0 (offsets 4 to 11)"},
      {"marker.pcx", kPicturePcxAlphaIndex, "palette marker at offset 132 is 11, not 12"},
      {"planes.pcx", kPicturePcxInverse, "plane count at offset 65 is 3, not 1"},
      {"odd.pcx", kPicturePcxAlphaIndex, "bytes per line at offset 66 is 4, not the width 3"},
      {"huge.pcx", kPicturePcxAlphaIndex, "width 600 by height 600"},
  };
  renderer->exitOnError = 0;  // report and go on, so that every case can be seen in one process
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(renderer->LoadTexture(archive.get(), c.name, c.format), kNoTexture);
    const std::string report = testing::internal::GetCapturedStderr();
    // A position of 0 means the report opens with the picture's name and the fault; the general
    // error line has to come after it.
    EXPECT_EQ(report.find(std::string(c.name) + ": " + c.fault), 0u) << report;
    EXPECT_NE(report.find(std::string("\nDX ERROR: Error loading ") + c.name + "\n"),
              std::string::npos)
        << report;
  }
  const std::string missing = (folder.Path() / "missing.pcx").string();
  testing::internal::CaptureStderr();
  EXPECT_EQ(renderer->LoadTexture(nullptr, missing.c_str(), kPicturePcxFile), kNoTexture);
  // The whole output is compared here, so any additional line would fail the test too.
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      missing + ": No such file or directory\n" + "DX ERROR: Error loading " + missing + "\n");
  // A FIFO in place of the picture file is refused, not waited on.
  const std::string fifo = (folder.Path() / "fifo.pcx").string();
  // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing does
  // here, so a loader that simply opened the path would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(renderer->LoadTexture(nullptr, fifo.c_str(), kPicturePcxFile), kNoTexture);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            fifo + ": not a regular file\nDX ERROR: Error loading " + fifo + "\n");
  // None of the failed loads above may have taken a slot.
  EXPECT_EQ(renderer->TextureCount(), 0);
}

TEST_F(PictureLoaderTest, AnUnreadablePictureEndsTheDemo) {
  auto archive = folder.Archive({{"rle.tga", Tga({.imageType = 10}, Bytes(12, 0))}});
  // exitOnError keeps its default here, so the failed load ends the process. EXPECT_EXIT runs it
  // in a child process and checks the exit code and standard error there, and the test itself goes
  // on to TearDown.
  EXPECT_EXIT(renderer->LoadTexture(archive.get(), "rle.tga", kPictureTga24),
              testing::ExitedWithCode(1), "DX ERROR: Error loading rle.tga");
}
