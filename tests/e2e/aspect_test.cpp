// A wide mode shows more at the sides or keeps a 4:3 picture inside the frame: what is drawn in a
// fixed 4:3 picture keeps its shape in every mode, so round things stay round.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"

namespace {

using platform::capture::RgbImage;

struct Box {
  int left, top, right, bottom;  // inclusive
  double Aspect() const {
    return static_cast<double>(right - left + 1) / static_cast<double>(bottom - top + 1);
  }
};

// The bounds of every pixel brighter than black: the part of the frame the picture covers.
Box LitBounds(const RgbImage& image) {
  Box box{image.width, image.height, -1, -1};
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
      if (std::max({p[0], p[1], p[2]}) <= 8) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

RgbImage Frame(const std::filesystem::path& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", index);
  RgbImage image;
  const std::string error = platform::capture::ReadPng((folder / name).string(), image);
  EXPECT_TRUE(error.empty()) << error;
  return image;
}

struct ModeCase {
  const char* mode;
  int width, height;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.mode; }

class FixedShapePictures : public ::testing::TestWithParam<ModeCase> {};

// The loading picture is 4:3 at eight tenths of the height; the traced picture is 4:3 between
// bars of a tenth of the height above and below, so its lit part is 4:3 wide by 0.8 high.
TEST_P(FixedShapePictures, TheLoadingPictureAndTheTracedSpheresKeepTheirShape) {
  const ModeCase& c = GetParam();
  DemoFolder folder;
  const std::filesystem::path take = folder.Path() / "take";
  const auto result = folder.Run({"--record", take.string(), "--mode", c.mode, "--effect", "7",
                                  "--seconds", "0.5", "--fps", "10"});
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const RgbImage loading = Frame(take, 0);
  ASSERT_EQ(loading.width, c.width);
  const Box logo = LitBounds(loading);
  // The label at the lower right lies outside the logo; the logo's own top and sides bound it.
  const double logoHeight = logo.bottom - logo.top + 1;
  EXPECT_NEAR(logoHeight, 0.8 * c.height, 0.12 * c.height);
  const int logoWidth = c.width - 2 * logo.left;
  EXPECT_NEAR(static_cast<double>(logoWidth) / (0.8 * c.height), 4.0 / 3.0, 0.02)
      << "logo from x " << logo.left;

  const Box traced = LitBounds(Frame(take, 4));
  EXPECT_NEAR(traced.Aspect(), 4.0 / 3.0 / 0.8, 0.03)
      << "lit " << traced.left << ".." << traced.right << " x " << traced.top << ".."
      << traced.bottom;
  EXPECT_NEAR((traced.left + traced.right) / 2.0, (c.width - 1) / 2.0, 2.0) << "not centred";
}

INSTANTIATE_TEST_SUITE_P(Modes, FixedShapePictures,
                         ::testing::Values(ModeCase{"640x480x32", 640, 480},
                                           ModeCase{"1280x720x32", 1280, 720},
                                           ModeCase{"1920x1080x16", 1920, 1080}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                           return "Mode" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
