// One effect recorded in the real program with a script of its commands, each run compared with
// the run one command shorter: a command leaves every frame before it untouched and changes (or
// leaves alone) the frame its step names.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "platform/capture/png_file.h"
#include "support/command_log.h"
#include "support/frame_checks.h"

namespace testsupport {

enum class Change {
  kNone,     // the frame is the same, bit for bit, with and without the command
  kVisible,  // the frames' mean channel difference exceeds the threshold the test gives
};

struct CommandStep {
  unsigned command;
  unsigned tick;  // the script's tick (38 ms) that sends it; rising from step to step
  int frame;      // the recorded frame compared
  Change expected;
  const char* what;
  int sameAgainFrom = -1;  // a passing change (a flash): from this frame on the frames agree again
};

constexpr int kCommandRunFps = 10;

// A recorded run, its frames kept as the recorder wrote them: the same picture gives the same
// PNG bytes.
struct CommandRun {
  std::unique_ptr<DemoFolder> folder = std::make_unique<DemoFolder>();
  std::vector<std::string> frames;  // frame k's file at k
  std::vector<unsigned> scripted;   // the script's commands as dispatched

  std::filesystem::path FramePath(int frame) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", frame);
    return folder->Path() / "take" / name;
  }
  platform::capture::RgbImage Picture(int frame) const {
    platform::capture::RgbImage image;
    EXPECT_EQ(platform::capture::ReadPng(FramePath(frame).string(), image), "");
    return image;
  }
};

// Records `effect` alone for `frameCount` frames with the script of the first `count` steps.
inline CommandRun RecordCommandRun(int effect, const std::vector<CommandStep>& steps, size_t count,
                                   int frameCount) {
  CommandRun run;
  std::string script = std::to_string(count) + "\n";
  for (size_t k = 0; k < count; ++k) {
    script +=
        std::to_string(steps[k].tick) + "," + std::to_string(steps[k].command) + ",0,0,0,step\n";
  }
  run.folder->Write("pefectos.txt", script);
  const double seconds = (frameCount + 1.5) / kCommandRunFps;
  const auto result =
      run.folder->Run({"--record", (run.folder->Path() / "take").string(), "--script", "--effect",
                       std::to_string(effect), "--seconds", std::to_string(seconds), "--fps",
                       std::to_string(kCommandRunFps), "--log-commands"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const LoggedCommand& c : ParseCommandLog(result.out)) {
    if (c.source == "script") run.scripted.push_back(c.command);
  }
  for (int f = 0; f < frameCount; ++f) {
    std::ifstream in(run.FramePath(f), std::ios::binary);
    EXPECT_TRUE(in.good()) << run.FramePath(f) << " was not recorded";
    if (!in) break;
    run.frames.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return run;
}

// The last frame drawn before the tick's time: the script's clock starts no earlier than the first
// frame, and a command reaches the effect at the start of the next frame drawn.
inline int LastFrameBefore(unsigned tick) {
  return static_cast<int>((tick * 38 * kCommandRunFps - 1) / 1000);
}

// Every step against the run without it; `visible` is the least mean channel difference that
// counts as a visible change. The frames of the run without commands show a picture, not a flat
// screen.
inline void ExpectEachCommandShows(int effect, const std::vector<CommandStep>& steps,
                                   double visible) {
  int frameCount = 0;
  for (const CommandStep& s : steps) {
    frameCount = std::max({frameCount, s.frame + 1, s.sameAgainFrom + 1});
  }
  CommandRun without = RecordCommandRun(effect, steps, 0, frameCount);
  ASSERT_EQ(static_cast<int>(without.frames.size()), frameCount);
  for (int f = 1; f < frameCount; f += 5) {
    EXPECT_GT(ColourCount(without.Picture(f)), 40u) << "frame " << f;
  }
  for (size_t k = 0; k < steps.size(); ++k) {
    const CommandStep& step = steps[k];
    SCOPED_TRACE(std::to_string(step.command) + " " + step.what);
    CommandRun with = RecordCommandRun(effect, steps, k + 1, frameCount);
    ASSERT_EQ(with.frames.size(), without.frames.size());
    std::vector<unsigned> sent;
    for (size_t j = 0; j <= k; ++j) sent.push_back(steps[j].command);
    EXPECT_EQ(with.scripted, sent);

    const int before = LastFrameBefore(step.tick);
    ASSERT_LT(before, step.frame);
    for (int f = 0; f <= before; ++f) {
      EXPECT_TRUE(with.frames[f] == without.frames[f]) << "frame " << f << " is before it";
    }
    const double difference = MeanDifference(with.Picture(step.frame), without.Picture(step.frame));
    if (step.expected == Change::kNone) {
      EXPECT_TRUE(with.frames[step.frame] == without.frames[step.frame])
          << "frame " << step.frame << " changed by " << difference;
    } else {
      EXPECT_GT(difference, visible) << "frame " << step.frame;
    }
    if (step.sameAgainFrom >= 0) {
      for (int f = step.sameAgainFrom; f < frameCount; ++f) {
        EXPECT_TRUE(with.frames[f] == without.frames[f]) << "frame " << f << " is after it";
      }
    }
    without = std::move(with);
  }
}

}  // namespace testsupport
