// The software device and the effects' loops on its workers give the same bytes with one thread
// and with several: recordings of the busiest effects, made with --threads 1 and --threads 3,
// agree frame for frame.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> RecordFrames(const DemoFolder& folder, const std::string& effect,
                                      const std::string& mode, const std::string& threads) {
  const std::filesystem::path out = folder.Path() / ("frames-" + effect + "-" + threads);
  const auto run = folder.Run({"--record", out.string(), "--mode", mode, "--effect", effect,
                               "--seconds", "1.5", "--fps", "10", "--threads", threads});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> frames;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", i);
    if (!std::filesystem::exists(out / name)) break;
    frames.push_back(ReadFile(out / name));
  }
  return frames;
}

TEST(ThreadCount, BusiestEffectsRecordTheSameFramesWithOneThreadAndWithThree) {
  DemoFolder folder;
  struct Case {
    const char* effect;
    const char* mode;
  };
  // The scene, the particle swarm, the sky, the blob room and the flag; one in 16 bits, where
  // blending reads the target back and dithers. The ray tracer and the blob tunnel also trace
  // rows and update field layers on the workers.
  const Case cases[] = {{"9", "640x480x32"}, {"5", "640x480x32"}, {"2", "640x480x16"},
                        {"6", "640x480x32"}, {"1", "800x600x32"}, {"7", "640x480x32"},
                        {"4", "640x480x32"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("effect ") + c.effect + " at " + c.mode);
    const std::vector<std::string> one = RecordFrames(folder, c.effect, c.mode, "1");
    const std::vector<std::string> three = RecordFrames(folder, c.effect, c.mode, "3");
    ASSERT_GE(one.size(), 10u);
    ASSERT_EQ(one.size(), three.size());
    size_t changing = 0;
    for (size_t i = 0; i < one.size(); ++i) {
      EXPECT_TRUE(one[i] == three[i]) << "frame " << i << " differs";
      changing += one[i] != one[0];
    }
    EXPECT_GT(changing, 0u) << "the frames do not move, so they show little";
  }
}

}  // namespace

namespace {

TEST(Stats, PrintsATablePerEffectOrWritesCsv) {
  DemoFolder folder;
  const auto printed =
      folder.Run({"--headless", "--effect", "7", "--seconds", "2", "--stats", "--threads", "2"});
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_NE(printed.out.find("effect   frames   mean fps"), std::string::npos) << printed.out;

  const auto written =
      folder.Run({"--headless", "--effect", "7", "--seconds", "2", "--stats", "stats.csv"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  const std::string csv = ReadFile(folder.Path() / "stats.csv");
  ASSERT_EQ(csv.rfind("effect,frames,mean_fps,median_ms,p99_ms,dropped_steps\n", 0), 0u) << csv;
  // 2 s at 60 fps: the frames of effect 7 (after the first, which shows effect 0) are counted.
  const size_t row = csv.find("\n7,");
  ASSERT_NE(row, std::string::npos) << csv;
  const unsigned frames = std::stoul(csv.substr(row + 3));
  EXPECT_GE(frames, 110u);
  EXPECT_LE(frames, 120u);
}

}  // namespace
