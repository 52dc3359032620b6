// Starting anywhere, seeking and recording ranges: time skipped passes unseen, yet what is shown
// afterwards is exactly what a run from the start shows at that moment.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The PNG frames of a folder recording, in order.
std::vector<std::string> Frames(const fs::path& folder) {
  std::vector<std::string> frames;
  for (int k = 0;; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", k);
    if (!fs::exists(folder / name)) break;
    frames.push_back(ReadBytes(folder / name));
  }
  return frames;
}

// The sample bytes of a folder recording's WAV (16-bit stereo: 4 bytes a sample frame).
std::string Sound(const fs::path& folder) {
  const std::string wav = ReadBytes(folder / "audio.wav");
  const size_t data = wav.find("data");
  return data == std::string::npos ? std::string() : wav.substr(data + 8);
}

// Lines of the command log before the given clock moment.
std::vector<std::string> LogBefore(const std::string& log, unsigned untilMs) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (std::stoul(line) < untilMs) lines.push_back(line);
  }
  return lines;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

const std::map<std::string, std::string> kDummyDrivers = {{"SDL_VIDEODRIVER", "dummy"},
                                                          {"SDL_AUDIODRIVER", "dummy"}};

}  // namespace

// The first seconds of a shown run pass in virtual time: every command of them is dispatched at
// the very moment a virtual run dispatches it, and the run then shows the rest and ends.
TEST(ShownRun, StartAtPassesTheFirstSecondsInVirtualTime) {
  DemoFolder folder;
  const auto virtualRun = folder.Run({"--headless", "--seconds", "5", "--log-commands"});
  ASSERT_EQ(virtualRun.exitCode, 0) << virtualRun.err;
  const auto shown =
      folder.Run({"--mode", "640x480x32", "--start-at", "5", "--seconds", "0.5", "--log-commands"},
                 kDummyDrivers);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  const std::vector<std::string> expected = LogBefore(virtualRun.out, 5000);
  ASSERT_GE(expected.size(), 4u) << virtualRun.out;  // the music's first commands and the flag
  EXPECT_EQ(LogBefore(shown.out, 5000), expected) << shown.out;
}

// The seconds a shown run skips pass in frames shorter than the 38 ms tick, so every animation
// step gets a frame of its own on the way and the picture after the seek is the one a run from the
// start shows. The one step a frame may find beside its own is the extra step an effect switch
// gives the new effect, at most one for each switch passed.
TEST(ShownRun, StartAtDropsNoAnimationStep) {
  DemoFolder folder;
  const auto shown = folder.Run(
      {"--mode", "640x480x32", "--start-at", "5", "--seconds", "0.3", "--stats", "--log-commands"},
      kDummyDrivers);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(shown.err, match,
                                std::regex("to 5\\.000 s: .*, ([0-9]+) animation steps dropped")))
      << shown.err;
  size_t switches = 0;
  std::istringstream log(shown.out);
  unsigned ms = 0, command = 0;
  std::string source;
  while (log >> ms >> source >> command) switches += ms < 5000 && source == "music" && command < 10;
  ASSERT_GE(switches, 2u) << shown.out;
  EXPECT_LE(std::stoul(match[1]), switches) << shown.err;
}

// --start-at and --ranges record exactly the frames and the sound a whole recording has at the
// same moments: with the story (a plain effect) and with an effect whose every frame reads the
// frame before.
TEST(Recording, StartAtAndRangesKeepTheFramesAndSoundOfAWholeRecording) {
  for (const char* effect : {"1", "5"}) {
    SCOPED_TRACE(effect);
    DemoFolder folder;
    const std::vector<std::string> common = {"--fps", "20", "--effect", effect};
    auto run = [&](const std::string& out, std::vector<std::string> args) {
      args.insert(args.begin(), {"--record", (folder.Path() / out).string() + "/"});
      args.insert(args.end(), common.begin(), common.end());
      const auto result = folder.Run(args);
      EXPECT_EQ(result.exitCode, 0) << result.err;
    };
    run("whole", {"--seconds", "3"});
    run("part", {"--start-at", "2", "--seconds", "0.5"});
    run("ranges", {"--ranges", "0.5-1,1.6-2.1"});
    const auto whole = Frames(folder.Path() / "whole");
    const auto part = Frames(folder.Path() / "part");
    const auto ranges = Frames(folder.Path() / "ranges");
    ASSERT_EQ(part.size(), 10u);
    ASSERT_EQ(ranges.size(), 20u);
    ASSERT_GE(whole.size(), 55u);

    // Frame k of the whole recording is shown at first + k frames: find where the second range
    // begins, then every other piece lies the same number of frames from it.
    size_t at1600 = 0;
    for (size_t k = 0; k < whole.size(); ++k) {
      if (whole[k] == ranges[10] && k + 10 < whole.size() && whole[k + 1] == ranges[11]) {
        at1600 = k;
        break;
      }
    }
    ASSERT_GE(at1600, 28u);
    ASSERT_TRUE(whole[at1600] != whole[at1600 + 5]) << "the picture should move";
    for (size_t k = 0; k < 10; ++k) {
      EXPECT_TRUE(ranges[k] == whole[at1600 - 22 + k]) << "first range, frame " << k;
      EXPECT_TRUE(ranges[10 + k] == whole[at1600 + k]) << "second range, frame " << k;
      EXPECT_TRUE(part[k] == whole[at1600 + 8 + k]) << "from 2 s, frame " << k;
    }

    // The sound of each range is the whole recording's sound of the same moments.
    const std::string wholeSound = Sound(folder.Path() / "whole");
    const std::string rangeSound = Sound(folder.Path() / "ranges");
    const double rate = 44099.0, firstMs = 1600.0 - 50.0 * static_cast<double>(at1600);
    auto sample = [&](double ms) { return static_cast<size_t>(std::ceil(ms * rate / 1000.0)); };
    const size_t first = sample(500) - sample(firstMs), second = sample(1600) - sample(firstMs);
    const size_t firstLength = sample(1000) - sample(500),
                 secondLength = sample(2100) - sample(1600);
    ASSERT_EQ(rangeSound.size(), 4 * (firstLength + secondLength));
    ASSERT_GE(wholeSound.size(), 4 * (second + secondLength));
    EXPECT_TRUE(rangeSound.substr(0, 4 * firstLength) ==
                wholeSound.substr(4 * first, 4 * firstLength));
    EXPECT_TRUE(rangeSound.substr(4 * firstLength) ==
                wholeSound.substr(4 * second, 4 * secondLength));
  }
}

// Seeking forward and back with the keys, then playing on: the frames shown after the last seek
// are, byte for byte, those a run from the start shows at the same moments. Effects 4 and 5 carry
// state of their own between frames (a shared caster, the frame before); 0 runs the story.
TEST(Seeking, FramesAfterSeeksForwardAndBackAreThoseOfARunFromTheStart) {
  for (const char* effect : {"-1", "4", "5"}) {
    SCOPED_TRACE(effect);
    DemoFolder folder;
    std::vector<std::string> common = {"--seconds", "5", "--fps", "30", "--log-commands"};
    if (std::string(effect) != "-1") common.insert(common.end(), {"--effect", effect});
    auto run = [&](const std::string& out, const std::map<std::string, std::string>& env) {
      std::vector<std::string> args = {"--record", (folder.Path() / out).string() + "/"};
      args.insert(args.end(), common.begin(), common.end());
      const auto result = folder.Run(args, env);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      return result.out;
    };
    run("continuous", {});
    // To the first effect switch (1.92 s into the song), back to the start, F1 (which never
    // reaches a recording), to the switch again, Home, and to the switch once more.
    const std::string log = run(
        "seeking",
        {{"ZORVAK_KEYS", "1000:pagedown 4200:left 1500:f1 1600:pagedown 4100:home 2000:pagedown"}});
    const auto continuous = Frames(folder.Path() / "continuous");
    const auto seeking = Frames(folder.Path() / "seeking");
    // Three passes over the start of the run: more frames were shown than in one pass, and (when
    // the story runs) the switch's command is dispatched three times.
    if (std::string(effect) == "-1") {
      EXPECT_EQ(Count(log, " music 1\n"), 3u) << log;
    }
    ASSERT_GT(seeking.size(), continuous.size() + 10);
    // After the last seek (about 4.0 s) the two runs show the same 0.9 s.
    constexpr size_t kCompared = 27;
    ASSERT_GE(continuous.size(), kCompared);
    for (size_t k = 1; k <= kCompared; ++k) {
      EXPECT_TRUE(seeking[seeking.size() - k] == continuous[continuous.size() - k])
          << "frame " << k << " from the end";
    }
    EXPECT_TRUE(continuous[continuous.size() - 1] != continuous[continuous.size() - kCompared])
        << "the picture should move";
  }
}

// What the new option and the key automation refuse.
TEST(Seeking, BadRangesAndKeysAreRefused) {
  DemoFolder folder;
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {{"--record", "out/", "--ranges", "20-10"}, {}, "--ranges wants"},
      {{"--record", "out/", "--ranges", "1-2,1.5-3"}, {}, "--ranges wants"},
      {{"--record", "out/", "--ranges", "1-2,"}, {}, "--ranges wants"},
      {{"--headless", "--ranges", "1-2"}, {}, "--ranges goes with --record"},
      {{"--record", "out/", "--ranges", "1-2", "--seconds", "3"}, {}, "takes the place"},
      {{"--headless", "--seconds", "1"}, {{"ZORVAK_KEYS", "100:escape"}}, "ZORVAK_KEYS"},
      {{"--headless", "--seconds", "1"}, {{"ZORVAK_KEYS", "soon:right"}}, "ZORVAK_KEYS"},
      {{"--headless", "--seconds", "1"}, {{"ZORVAK_KEYS", "nan:right"}}, "ZORVAK_KEYS"},
      {{"--record", "out/", "--seconds", "1"}, {{"ZORVAK_KEYS", "100:space"}}, "has no pause"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto result = folder.Run(c.args, c.env);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(folder.Path() / "out"));
}

// Esc's fade-out cannot be undone: a seek pressed during it is ignored and the run ends with it.
TEST(Seeking, KeysDuringTheFadeOutDoNotBeginTheRunAgain) {
  DemoFolder folder;
  const auto result = folder.Run({"--headless", "--fps", "30", "--seconds", "10", "--log-commands"},
                                 {{"ZORVAK_KEYS", "1000:esc 1500:home 1600:left 1700:pagedown"}});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Count(result.out, " music 0\n"), 1u) << result.out;
  EXPECT_EQ(Count(result.out, " key 55\n"), 1u) << result.out;
  // The first switch (1.92 s) may come while the fade-out still runs, but only once: no seek
  // began the run again.
  EXPECT_LE(Count(result.out, " music 1\n"), 1u) << result.out;
}

// q ends the run as Esc does: the music's fade-out, once.
TEST(Seeking, QEndsTheRunAsEscDoes) {
  for (const char* key : {"esc", "q"}) {
    SCOPED_TRACE(key);
    DemoFolder folder;
    const auto result =
        folder.Run({"--headless", "--fps", "30", "--seconds", "10", "--log-commands"},
                   {{"ZORVAK_KEYS", std::string("1000:") + key}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Count(result.out, " key 55\n"), 1u) << result.out;
  }
}
