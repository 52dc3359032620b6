// The effect alone in the real program, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"

namespace {

using platform::capture::RgbImage;

// ReadPng returns an error text, empty on success. A failure is recorded but doesn't stop the
// test, so the caller checks the size before it indexes pixels.
RgbImage ReadFrame(const std::filesystem::path& path) {
  RgbImage image;
  EXPECT_EQ(platform::capture::ReadPng(path.string(), image), "") << path;
  return image;
}

// The plain sum of the three channels, 0 to 765. There is no bounds check on x and y.
int Brightness(const RgbImage& image, int x, int y) {
  const uint8_t* p = image.rgb.data() + (static_cast<size_t>(y) * image.width + x) * 3;
  return p[0] + p[1] + p[2];
}

// Every file the content builder made, whichever the other effects need.
std::vector<std::string> DataFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ZORVAK_DATA)) {
    if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
  }
  return files;
}

TEST(RayTraceRun, LetterboxedFramesThatShowAndMove) {
  DemoFolder folder(DataFiles());
  testsupport::TempFolder out;
  const auto result = folder.Run(
      {"--record", out.Path().string(), "--effect", "7", "--seconds", "5", "--fps", "20"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::filesystem::path> frames;
  for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
    if (entry.path().extension() == ".png") frames.push_back(entry.path());
  }
  // A directory is listed in no fixed order. The frame numbers used below mean points in time only
  // once the names are sorted.
  std::sort(frames.begin(), frames.end());
  // Five seconds at 20 frames a second make about 100 frames, so index 80 is sure to exist. Frames
  // 20 and 80 lie three seconds apart.
  ASSERT_GE(frames.size(), 90u);

  const RgbImage early = ReadFrame(frames[20]);
  const RgbImage late = ReadFrame(frames[80]);
  ASSERT_EQ(early.width, 640);
  ASSERT_EQ(early.height, 480);
  // The bars stay black; the picture between them is lit and changes as the camera flies.
  int litPixels = 0;
  long difference = 0;
  for (int y = 0; y < 480; y += 4) {
    for (int x = 0; x < 640; x += 4) {
      // The picture starts at row 48 and ends at 432; the limits leave four rows of slack on
      // either side.
      if (y < 44 || y >= 436) {
        ASSERT_EQ(Brightness(early, x, y), 0) << x << "," << y;
      } else {
        litPixels += Brightness(early, x, y) > 30 ? 1 : 0;
        difference += std::abs(Brightness(early, x, y) - Brightness(late, x, y));
      }
    }
  }
  // The picture area holds 160 by 96 sampled points. Half of them must be lit, and their
  // brightness must differ by more than 10 on average.
  EXPECT_GT(litPixels, 160 * 96 / 2);
  EXPECT_GT(difference, 160L * 96L * 10L);
}

}  // namespace
