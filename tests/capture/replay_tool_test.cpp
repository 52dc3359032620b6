// zorvak-inspect replay: a trace in, its picture out as a PNG, at its own size or another.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/capture/png_file.h"
#include "support/run_process.h"

namespace {

// A 4 x 2 32-bit frame cleared to one colour.
const char* const kTrace =
    "trace 1\n"
    "target 4 2 32\n"
    "front 0000000000000000000000000000000000000000000000000000000000000000\n"
    "back 0000000000000000000000000000000000000000000000000000000000000000\n"
    "depth 24 0000803f0000803f0000803f0000803f0000803f0000803f0000803f0000803f\n"
    "clear target ff336699 1\n"
    "present\n";

TEST(ReplayTool, WritesThePictureAtTheTracesSizeOrTheOneAskedFor) {
  testsupport::TempFolder folder;
  std::ofstream(folder.Path() / "frame.trace") << kTrace;
  // With no option the picture has the trace's own 4 x 2 size; "--size 10x6" replaces both
  // numbers. Both runs write out.png in the same folder, so the second has to replace the first
  // one's picture.
  for (const auto& [extra, width, height] :
       {std::tuple<std::vector<std::string>, int, int>{{}, 4, 2}, {{"--size", "10x6"}, 10, 6}}) {
    std::vector<std::string> args = {"replay", "frame.trace", "out.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = testsupport::RunProcess(ZORVAK_INSPECT_BINARY, args, folder.Path());
    // A failed second run would leave the first run's picture behind, so the exit code has to be
    // settled before the file is read.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    platform::capture::RgbImage image;
    ASSERT_EQ(platform::capture::ReadPng((folder.Path() / "out.png").string(), image), "");
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    // The clear colour ff336699 is alpha, red, green, blue. The first byte is the top left pixel's
    // red, 33, and the last is the bottom right pixel's blue, 99, so the two checks cover both the
    // channel order and the far corner of the enlarged picture.
    EXPECT_EQ(image.rgb[0], 0x33);
    EXPECT_EQ(image.rgb.back(), 0x99);
  }
}

TEST(ReplayTool, RepeatPrintsTheMedianDrawingTimeAndKeepsThePicture) {
  testsupport::TempFolder folder;
  std::ofstream(folder.Path() / "frame.trace") << kTrace;
  const auto run = testsupport::RunProcess(
      ZORVAK_INSPECT_BINARY,
      {"replay", "frame.trace", "out.png", "--repeat", "3", "--threads", "2"}, folder.Path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The time itself varies from run to run, so only the text after it is compared. The 3 and the 2
  // must come back from the options.
  EXPECT_NE(run.out.find(" ms median of 3 draws with 2 threads"), std::string::npos) << run.out;
  platform::capture::RgbImage image;
  ASSERT_EQ(platform::capture::ReadPng((folder.Path() / "out.png").string(), image), "");
  EXPECT_EQ(image.rgb[0], 0x33);
}

TEST(ReplayTool, BadTracesAndArgumentsEndWithCodeOneAndSayWhy) {
  testsupport::TempFolder folder;
  std::string broken = kTrace;
  broken.replace(broken.find("clear target"), 5, "clean");
  std::ofstream(folder.Path() / "broken.trace") << broken;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The option cases name the broken trace too, so their messages must appear even though that
  // file could not have been replayed.
  const Case cases[] = {
      {{"replay", "broken.trace", "out.png"}, "broken.trace: line 6: unknown record \"clean\""},
      {{"replay", "missing.trace", "out.png"}, "missing.trace: cannot open"},
      {{"replay", "broken.trace"}, "expects a trace file and an output PNG"},
      {{"replay", "broken.trace", "out.png", "--size", "0x4"}, "--size takes WxH"},
      {{"replay", "broken.trace", "out.png", "--size"}, "--size needs WxH"},
      {{"replay", "broken.trace", "out.png", "--repeat", "0"}, "--repeat takes a count"},
      {{"replay", "broken.trace", "out.png", "--threads", "x"}, "--threads takes a count"},
      {{"replay", "broken.trace", "out.png", "--threads"}, "--threads needs a count"},
  };
  for (const Case& c : cases) {
    const auto run = testsupport::RunProcess(ZORVAK_INSPECT_BINARY, c.args, folder.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // All the runs share the folder, so this one check after the loop shows that none of them left a
  // picture.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "out.png"));
}

}  // namespace
