// The sky effect alone in virtual time, with its commands from a script, recorded to PNG frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"

namespace {

using platform::capture::ReadPng;
using platform::capture::RgbImage;

// Meteors first, then a slow and a fast change of shape, an explosion, two zoom punches, the
// anchoring off and on again, and the closing command.
constexpr const char* kScript =
    "12\n"
    "2,142,0,0,0,meteor\n"
    "3,142,0,0,0,meteor\n"
    "4,142,0,0,0,meteor\n"
    "6,140,0,0,0,morph\n"
    "40,145,0,0,0,explode\n"
    "50,146,0,0,0,zoom\n"
    "51,146,0,0,0,zoom\n"
    "60,144,0,0,0,loose\n"
    "70,141,0,0,0,morph\n"
    "80,144,0,0,0,firm\n"
    "100,143,0,0,0,fewer\n"
    "110,147,0,0,0,close\n";

RgbImage Frame(const std::filesystem::path& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", index);
  RgbImage image;
  const std::string fault = ReadPng((folder / name).string(), image);
  EXPECT_EQ(fault, "") << name;
  return image;
}

// The share of pixels whose largest channel difference is above 24.
double ChangedShare(const RgbImage& a, const RgbImage& b) {
  if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0.0;
  size_t changed = 0;
  for (size_t p = 0; p < a.rgb.size(); p += 3) {
    int worst = 0;
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(a.rgb[p + c] - b.rgb[p + c]));
    changed += worst > 24;
  }
  return static_cast<double>(changed) / static_cast<double>(a.rgb.size() / 3);
}

int DistinctGreys(const RgbImage& image) {
  bool seen[256] = {};
  int count = 0;
  for (size_t p = 0; p < image.rgb.size(); p += 3) {
    const int grey = (image.rgb[p] + 2 * image.rgb[p + 1] + image.rgb[p + 2]) / 4;
    count += !seen[grey];
    seen[grey] = true;
  }
  return count;
}

TEST(SkyRun, RecordedFramesWithCommandsAreDrawnAndMove) {
  DemoFolder folder;
  folder.Write("pefectos.txt", kScript);
  const auto result = folder.Run({"--script", "--record", "frames", "--effect", "2", "--seconds",
                                  "5", "--fps", "30", "--log-commands"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("script 147"), std::string::npos) << result.out;
  const std::filesystem::path frames = folder.Path() / "frames";
  const RgbImage early = Frame(frames, 20);
  const RgbImage middle = Frame(frames, 70);
  const RgbImage late = Frame(frames, 140);
  ASSERT_EQ(early.width, 640);
  for (const RgbImage* image : {&early, &middle, &late}) EXPECT_GT(DistinctGreys(*image), 64);
  EXPECT_GT(ChangedShare(early, middle), 0.05);
  EXPECT_GT(ChangedShare(middle, late), 0.05);
}

TEST(SkyRun, EffectRunsWithoutCommandsAndEndsOnTime) {
  DemoFolder folder;
  const auto result = folder.Run({"--headless", "--effect", "2", "--seconds", "5"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
