// Effect 9 alone in virtual time on the content builder's scene, recorded to PNG frames, with and
// without commands; and the demo's answer to a missing or broken scene file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "support/command_runs.h"
#include "support/frame_checks.h"

namespace {

using testsupport::ColourCount;
using testsupport::MeanDifference;

using platform::capture::RgbImage;

const std::vector<std::string> kDemoFiles = {"zorvak.dat", "Kesdemo.xm", "pefectos.txt", "kk4.msh"};

TEST(SceneRun, FiveSecondsRunAndRecordAMovingPicture) {
  DemoFolder folder(kDemoFiles);
  const std::filesystem::path take = folder.Path() / "take";
  const auto result =
      folder.Run({"--record", take.string(), "--effect", "9", "--seconds", "5", "--fps", "10"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::filesystem::path> frames;
  for (const auto& entry : std::filesystem::directory_iterator(take)) {
    if (entry.path().extension() == ".png") frames.push_back(entry.path());
  }
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 45u);
  std::vector<RgbImage> images;
  for (size_t k = 5; k < frames.size(); k += 10) {
    RgbImage image;
    ASSERT_EQ(platform::capture::ReadPng(frames[k].string(), image), "") << frames[k];
    // A lit set fills the screen with many shades, never the cleared background alone.
    EXPECT_GT(ColourCount(image), 60u) << frames[k];
    images.push_back(std::move(image));
  }
  for (size_t k = 1; k < images.size(); ++k) {
    EXPECT_GT(MeanDifference(images[k - 1], images[k]), 1.0) << "frames " << k - 1 << " and " << k;
  }
}

// The set runs on elapsed time alone: an effect command in the script changes no frame.
TEST(SceneRun, EffectCommandsLeaveThePictureAlone) {
  testsupport::ExpectEachCommandShows(
      9, {{206, 20, 14, testsupport::Change::kNone, "the blobs' flash"}}, 0.0);
}

TEST(SceneRun, AMissingOrBrokenSceneStopsTheDemoNamingTheFile) {
  DemoFolder missing({"zorvak.dat", "Kesdemo.xm", "pefectos.txt"});
  const auto absent = missing.Run({"--headless", "--effect", "9", "--seconds", "1"});
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_NE(absent.err.find("kk4.msh: the scene file is missing"), std::string::npos) << absent.err;

  DemoFolder cut(kDemoFiles);
  std::ifstream in(cut.Path() / "kk4.msh", std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  cut.Write("kk4.msh", bytes.substr(0, bytes.size() / 2));
  const auto broken = cut.Run({"--headless", "--effect", "9", "--seconds", "1"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find("kk4.msh: "), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find(" at offset "), std::string::npos) << broken.err;
}

}  // namespace
