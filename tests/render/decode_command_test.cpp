// zorvak-inspect decode: the demo's loaders run on the headless device, the texture written as an
// RGBA PNG with each channel widened to 8 bits, and clear refusals.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "render/picture_fixture.h"
#include "support/run_process.h"

namespace {

using Rgba = std::array<uint8_t, 4>;

struct Png {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;
};

// Uses libpng's simplified reading interface. The version has to be set before the first call, and
// asking for RGBA makes libpng convert any stored layout to four bytes a pixel. The zero row
// stride means rows without padding, which matches the pixel vector.
bool ReadPng(const std::filesystem::path& path, Png& png) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  png.width = static_cast<int>(image.width);
  png.height = static_cast<int>(image.height);
  png.pixels.resize(static_cast<size_t>(png.width) * png.height);
  return png_image_finish_read(&image, nullptr, png.pixels.data(), 0, nullptr) != 0;
}

class DecodeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Bytes rgbw = Tga({}, {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255});
    // In PCX data a byte of 0xC0 or above is a run count in its low six bits. 0x00 and 0x80 can
    // therefore stand alone, but the value 0xFF has to be written as a run of one, 0xC1 0xFF.
    const Bytes indices = Pcx({.width = 3, .height = 1}, {0x00, 0x80, 0xC1, 0xFF});
    // The entry rle.tga has the right number of pixel bytes for its 2 by 2 size, so only its image
    // type is wrong. The plain PCX file written below holds the same bytes as dots.pcx but lies
    // outside the archive.
    archive =
        folder.WriteArchive("pictures.dat", {{"rgbw.tga", rgbw},
                                             {"dots.pcx", indices},
                                             {"rle.tga", Tga({.imageType = 10}, Bytes(12, 0))}});
    plainPcx = folder.Write("plain.pcx", indices);
  }

  // Runs the inspect program as a separate process inside the test folder, with the archive first,
  // then the picture's name, its format and the output path. The plain PCX file is passed by its
  // full path in place of an entry name.
  testsupport::ProcessResult Decode(const std::string& name, const std::string& format,
                                    const std::filesystem::path& out) {
    return testsupport::RunProcess(ZORVAK_INSPECT_BINARY,
                                   {"decode", archive.string(), name, format, out.string()},
                                   folder.Path(), {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
  }

  PictureFolder folder;
  std::filesystem::path archive;
  std::filesystem::path plainPcx;
};

}  // namespace

TEST_F(DecodeCommandTest, WritesTheTextureAsItLanded) {
  struct Case {
    std::string name;
    std::string format;
    int width;
    std::vector<Rgba> pixels;
  };
  // The pixels are listed from the top row down, while the file stores the bottom row first, so
  // blue and white come before red and green. Four-bit channels widen by 17: 7 becomes 119 and 8
  // becomes 136. The format may be given as a number or as a name.
  const Case cases[] = {
      // 5-6-5: full channels stay full.
      {"rgbw.tga",
       "0",
       2,
       {{0, 0, 255, 255}, {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}}},
      // 4-4-4-4: index 0x80 gives 7 of 15 for the colour and 8 of 15 for the alpha.
      {"dots.pcx", "PcxAlphaIndex", 3, {{255, 255, 255, 0}, {119, 119, 119, 136}, {0, 0, 0, 255}}},
      // Palettized: the file's palette, entry i being (i, 255 - i, i / 2).
      {plainPcx.string(), "1", 3, {{0, 255, 0, 255}, {128, 127, 64, 255}, {255, 0, 127, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " as " + c.format);
    const std::filesystem::path out = folder.Path() / "out.png";
    const testsupport::ProcessResult run = Decode(c.name, c.format, out);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Png png;
    ASSERT_TRUE(ReadPng(out, png));
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.pixels, c.pixels);
    // The next case writes to the same name, so a file left behind could hide a run that wrote
    // nothing.
    std::filesystem::remove(out);
  }
}

TEST_F(DecodeCommandTest, RefusalsSayWhyAndWriteNothing) {
  struct Case {
    std::string name;
    std::string format;
    std::string out;
    std::string message;
  };
  // Covers a name that isn't in the archive, pictures of the wrong kind, formats that don't exist
  // and an output path that is the archive itself. Read as a TGA, dots.pcx has its encoding byte,
  // 1, where the image type belongs.
  const Case cases[] = {
      {"none.tga", "0", "out.png", "entry \"none.tga\": not found"},
      {"rle.tga", "Tga24", "out.png", "image type 2"},
      {"dots.pcx", "0", "out.png", "image type 2"},
      {"rgbw.tga", "7", "out.png", "unknown picture format \"7\""},
      {"rgbw.tga", "", "out.png", "unknown picture format"},
      {"rgbw.tga", "0", "pictures.dat", "is an input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " as " + c.format + " to " + c.out);
    // The last case asks to write over the archive, so its size is taken before the run and
    // compared afterwards.
    const auto before = std::filesystem::file_size(archive);
    const testsupport::ProcessResult run = Decode(c.name, c.format, folder.Path() / c.out);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.png"));
    EXPECT_EQ(std::filesystem::file_size(archive), before);
  }
}
