// The scene effect runs alone in the real program on the generated scene, recorded headless.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "support/frame_checks.h"

namespace {

using testsupport::ColourCount;
using testsupport::MeanDifference;

// Frames are sampled along the whole flight and judged by colour count and difference, with no
// stored picture to match.
TEST(SceneRun, RecordsLitFramesThatChangeAsTheCameraFlies) {
  DemoFolder folder({"zorvak.dat", "Kesdemo.xm", "pefectos.txt", "kk4.msh"});
  const std::string frames = (folder.Path() / "frames").string();
  const auto result =
      folder.Run({"--record", frames, "--effect", "9", "--seconds", "5", "--fps", "20"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<platform::capture::RgbImage> shown;
  // Five seconds at 20 frames a second make about 100 frames, so the samples run from half a
  // second in to just before the end.
  for (int f : {10, 40, 70, 95}) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", f);
    platform::capture::RgbImage image;
    ASSERT_EQ(platform::capture::ReadPng(frames + name, image), "") << name;
    ASSERT_EQ(image.width, 640);
    EXPECT_GT(ColourCount(image), 100u) << name;  // textured, lit stone, not a flat screen
    shown.push_back(std::move(image));
  }
  // Neighbours are compared, so a picture that freezes part way fails at the pair where it
  // stopped.
  for (size_t n = 1; n < shown.size(); ++n) {
    EXPECT_GT(MeanDifference(shown[n - 1], shown[n]), 2.0) << n;
  }
}

}  // namespace
