// Effect 8 alone in virtual time, driven through its presets by a script, recorded to PNG frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "support/frame_checks.h"

namespace {

using testsupport::ColourCount;
using testsupport::MeanDifference;

using platform::capture::RgbImage;

TEST(DeformRun, PresetsRecordedFromTheScriptShowMovingPictures) {
  DemoFolder folder;
  // One preset every half second (ticks of 38 ms), from 201 to 207.
  folder.Write("pefectos.txt",
               "7\r\n13,201,0,0,0,waves\r\n26,202,0,0,0,tube\r\n40,203,0,0,0,layered\r\n"
               "53,204,0,0,0,zoom\r\n66,205,0,0,0,zoomout\r\n79,206,0,0,0,tube2\r\n"
               "92,207,0,0,0,zoom2\r\n");
  const std::filesystem::path take = folder.Path() / "take";
  const auto result = folder.Run({"--record", take.string(), "--effect", "8", "--script",
                                  "--seconds", "4", "--fps", "10", "--log-commands"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const char* command : {" script 201", " script 204", " script 207"}) {
    EXPECT_NE(result.out.find(command), std::string::npos) << result.out;
  }

  std::vector<std::filesystem::path> frames;
  for (const auto& entry : std::filesystem::directory_iterator(take)) {
    if (entry.path().extension() == ".png") frames.push_back(entry.path());
  }
  std::sort(frames.begin(), frames.end());
  ASSERT_GE(frames.size(), 35u);

  std::vector<RgbImage> images;
  int flatFrames = 0;
  for (size_t k = 2; k < frames.size(); k += 4) {
    RgbImage image;
    ASSERT_EQ(platform::capture::ReadPng(frames[k].string(), image), "") << frames[k];
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 480);
    // A picture over the whole screen, not a cleared or flat one; only a zoom preset that has
    // just started from phase 0 may show its single texel.
    if (ColourCount(image) <= 40u) ++flatFrames;
    images.push_back(std::move(image));
  }
  EXPECT_GT(ColourCount(images.front()), 40u);
  EXPECT_LE(flatFrames, 1);
  for (size_t k = 1; k < images.size(); ++k) {
    EXPECT_GT(MeanDifference(images[k - 1], images[k]), 2.0) << "frames " << k - 1 << " and " << k;
  }
}

}  // namespace
