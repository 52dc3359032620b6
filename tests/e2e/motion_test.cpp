// Smooth motion as a viewer sees it: every effect recorded alone at 60 and 144 frames a second
// changes in every frame, evenly, while the animation keeps its 38 ms steps; --motion steps gives
// back the stepped look, and a run started later shows what a whole run shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "support/frame_checks.h"

namespace {

namespace fs = std::filesystem;
using platform::capture::RgbImage;

std::vector<RgbImage> ReadFrames(const fs::path& folder) {
  std::vector<RgbImage> frames;
  for (int k = 0;; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", k);
    if (!fs::exists(folder / name)) break;
    RgbImage image;
    EXPECT_EQ(platform::capture::ReadPng((folder / name).string(), image), "") << name;
    frames.push_back(std::move(image));
  }
  return frames;
}

// The mean change from each frame to the next.
std::vector<double> Changes(const std::vector<RgbImage>& frames) {
  std::vector<double> changes;
  for (size_t k = 1; k < frames.size(); ++k) {
    changes.push_back(testsupport::MeanDifference(frames[k - 1], frames[k]));
  }
  return changes;
}

// Frames whose change is far below both neighbours': a picture that held while the motion went
// on (the judder of frames drawn only at the animation's steps).
std::vector<size_t> HeldFrames(const std::vector<double>& changes) {
  std::vector<size_t> held;
  for (size_t k = 0; k < changes.size(); ++k) {
    const double before = k > 0 ? changes[k - 1] : changes[k + 1];
    const double after = k + 1 < changes.size() ? changes[k + 1] : changes[k - 1];
    if (changes[k] == 0.0 || changes[k] < 0.25 * std::min(before, after)) held.push_back(k + 1);
  }
  return held;
}

std::vector<RgbImage> Record(const DemoFolder& folder, const std::string& name,
                             std::vector<std::string> args) {
  const fs::path take = folder.Path() / name;
  std::vector<std::string> all = {"--record", take.string(), "--mode", "640x480x32"};
  all.insert(all.end(), args.begin(), args.end());
  const auto result = folder.Run(all);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return ReadFrames(take);
}

struct MotionCase {
  int effect;
  int fps;
};

class EffectMotion : public ::testing::TestWithParam<MotionCase> {};

// One second of the effect, a second after it starts (past its first moves).
TEST_P(EffectMotion, EveryFrameMovesAndEvenly) {
  const MotionCase c = GetParam();
  DemoFolder folder;
  const std::vector<RgbImage> frames =
      Record(folder, "take",
             {"--effect", std::to_string(c.effect), "--fps", std::to_string(c.fps), "--start-at",
              "1", "--seconds", "1"});
  ASSERT_EQ(frames.size(), static_cast<size_t>(c.fps));
  const std::vector<double> changes = Changes(frames);
  const std::vector<size_t> held = HeldFrames(changes);
  std::string listed;
  for (size_t k : held) {
    listed += " " + std::to_string(k) + " (" + std::to_string(changes[k - 1]) + ")";
  }
  EXPECT_TRUE(held.empty()) << "frames that hold:" << listed;
}

std::vector<MotionCase> AllCases() {
  std::vector<MotionCase> cases;
  for (int effect = 1; effect <= 9; ++effect) {
    for (int fps : {60, 144}) cases.push_back({effect, fps});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AtTwoRates, EffectMotion, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<MotionCase>& info) {
                           return "Effect" + std::to_string(info.param.effect) + "At" +
                                  std::to_string(info.param.fps);
                         });

// Steps: the picture changes only at the animation's steps, so at 60 frames a second it holds
// for two or three frames; and a frame part of the way between two steps comes from the step
// before, so the smooth run's frames are not the stepped run's.
TEST(StepsMotion, HoldsThePictureBetweenSteps) {
  DemoFolder folder;
  const std::vector<std::string> run = {"--effect", "1", "--start-at", "1", "--seconds", "0.5"};
  std::vector<std::string> steps = run;
  steps.insert(steps.end(), {"--motion", "steps"});
  const std::vector<RgbImage> stepped = Record(folder, "steps", steps);
  ASSERT_EQ(stepped.size(), 30u);
  const std::vector<double> changes = Changes(stepped);
  const auto same = std::count(changes.begin(), changes.end(), 0.0);
  // 60 frames a second over 26.3 steps: 56 % of the frames repeat the one before.
  EXPECT_GE(same, 14);
  EXPECT_LE(same, 18);

  const std::vector<RgbImage> smooth = Record(folder, "smooth", run);
  ASSERT_EQ(smooth.size(), 30u);
  EXPECT_TRUE(HeldFrames(Changes(smooth)).empty());
  size_t differing = 0;
  for (size_t k = 0; k < smooth.size(); ++k) differing += smooth[k].rgb != stepped[k].rgb ? 1 : 0;
  EXPECT_GE(differing, 25u);
  const auto bad = folder.Run({"--headless", "--motion", "jerky"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("--motion wants smooth or steps, not 'jerky'"), std::string::npos)
      << bad.err;
}

// Below 26 frames a second every frame takes a step of its own (slow motion): there is nothing to
// draw between two steps, and smooth frames are the stepped ones.
TEST(StepsMotion, SlowFramesShowTheStepsAsTheyAre) {
  DemoFolder folder;
  const std::vector<std::string> run = {"--effect",   "3", "--fps",     "24",
                                        "--start-at", "1", "--seconds", "0.5"};
  std::vector<std::string> steps = run;
  steps.insert(steps.end(), {"--motion", "steps"});
  const std::vector<RgbImage> smooth = Record(folder, "smooth", run);
  const std::vector<RgbImage> stepped = Record(folder, "steps", steps);
  ASSERT_EQ(smooth.size(), 12u);
  ASSERT_EQ(stepped.size(), 12u);
  for (size_t k = 0; k < smooth.size(); ++k) EXPECT_TRUE(smooth[k].rgb == stepped[k].rgb) << k;
}

// Both motions: a run that starts later, or records only a range, shows the frames a whole run
// shows at those moments, byte for byte.
TEST(StepsMotion, StartingLaterShowsWhatAWholeRunShows) {
  for (const char* motion : {"smooth", "steps"}) {
    SCOPED_TRACE(motion);
    DemoFolder folder;
    const std::vector<RgbImage> whole = Record(
        folder, "whole", {"--effect", "2", "--seconds", "1.5", "--fps", "50", "--motion", motion});
    const std::vector<RgbImage> later =
        Record(folder, "later",
               {"--effect", "2", "--start-at", "1", "--seconds", "0.5", "--fps", "50", "--motion",
                motion, "--threads", "2"});
    ASSERT_EQ(whole.size(), 75u);
    ASSERT_EQ(later.size(), 25u);
    for (size_t k = 0; k < later.size(); ++k) {
      EXPECT_TRUE(later[k].rgb == whole[50 + k].rgb) << "frame " << k;
    }
  }
}

}  // namespace
