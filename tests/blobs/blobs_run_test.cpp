// The two blob effects run alone in the real program, driven by a script of their commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "support/frame_checks.h"

namespace {

using testsupport::ColourCount;
using testsupport::MeanDifference;

struct RunCase {
  int effect;
  std::string script;  // record count, then tick,command,a,b,c,word lines (38 ms ticks)
  std::vector<unsigned> commands;
};

class BlobsRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(BlobsRun, RecordsFramesThatShowThePictureAndChangeWithTheCommands) {
  const RunCase& c = GetParam();
  DemoFolder folder;
  folder.Write("pefectos.txt", c.script);
  const std::string frames = (folder.Path() / "frames").string();
  const auto result =
      folder.Run({"--record", frames, "--script", "--effect", std::to_string(c.effect), "--seconds",
                  "5", "--fps", "20", "--log-commands"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<unsigned> scripted;
  std::istringstream log(result.out);
  unsigned clock, command;
  std::string source;
  while (log >> clock >> source >> command) {
    if (source == "script") scripted.push_back(command);
  }
  EXPECT_EQ(scripted, c.commands);

  std::vector<platform::capture::RgbImage> shown;
  for (int f : {5, 30, 55, 80, 95}) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06d.png", f);
    platform::capture::RgbImage image;
    ASSERT_EQ(platform::capture::ReadPng(frames + name, image), "") << name;
    ASSERT_EQ(image.width, 640);
    EXPECT_GT(ColourCount(image), 60u) << name;  // a picture, not a flat or blank screen
    shown.push_back(std::move(image));
  }
  for (size_t n = 1; n < shown.size(); ++n) {
    EXPECT_GT(MeanDifference(shown[n - 1], shown[n]), 2.0) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Effects, BlobsRun,
    ::testing::Values(RunCase{6,
                              "4\n10,202,0,0,0,pull\n45,206,0,0,0,flash\n70,207,0,0,0,lean\n"
                              "100,201,0,0,0,turn\n",
                              {202, 206, 207, 201}},
                      RunCase{4,
                              "5\n10,201,0,0,0,ring\n30,203,0,0,0,trail\n60,206,0,0,0,flash\n"
                              "80,207,0,0,0,twist\n110,202,0,0,0,shrink\n",
                              {201, 203, 206, 207, 202}}),
    [](const auto& info) { return "Effect" + std::to_string(info.param.effect); });

}  // namespace
