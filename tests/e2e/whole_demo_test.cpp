// The whole demo in virtual time, from the black start to the fountain's last word.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "support/command_log.h"

namespace {

using testsupport::LoggedCommand;

// The story's effects in the order the music shows them, the fountain last.
const std::vector<unsigned> kStory = {0, 1, 5, 2, 6, 4, 8, 7, 9, 3};
constexpr unsigned kFountain = 3;
constexpr unsigned kNextWord = 153;
constexpr unsigned kSongMs = 300000;  // one pass of the song lasts a little less

std::vector<LoggedCommand> MusicCommands(const std::string& out) {
  std::vector<LoggedCommand> commands;
  for (const LoggedCommand& c : testsupport::ParseCommandLog(out)) {
    if (c.source == "music") commands.push_back(c);
  }
  return commands;
}

// Whether the effect, watched alone, draws in its frame: the null effect's frames hold only the
// clear.
bool EffectDraws(const DemoFolder& folder, unsigned effect) {
  const std::filesystem::path trace = folder.Path() / "probe-trace.txt";
  const auto result = folder.Run({"--headless", "--fps", "10", "--seconds", "1.5", "--effect",
                                  std::to_string(effect), "--trace-frame", "10", trace.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::ifstream in(trace);
  std::string line;
  bool draws = false;
  while (std::getline(in, line)) {
    draws |= line.rfind("draw", 0) == 0 || line.rfind("copyfront", 0) == 0;
  }
  std::filesystem::remove(trace);
  return draws;
}

}  // namespace

TEST(WholeDemo, PlaysEveryEffectInTheStoryOrderAndEndsByItself) {
  // What the demo reads without --script; a file missing from the build throws here.
  DemoFolder folder({"zorvak.dat", "Kesdemo.xm", "kk4.msh"});
  ASSERT_TRUE(EffectDraws(folder, kFountain)) << "the fountain draws nothing";
  const std::vector<std::string> args = {"--headless", "--fps", "10", "--log-commands"};
  const auto result = folder.Run(args, {}, 900);
  ASSERT_FALSE(result.timedOut) << "the demo did not end by itself";
  ASSERT_EQ(result.exitCode, 0) << result.err;

  const std::vector<LoggedCommand> commands = MusicCommands(result.out);
  std::vector<unsigned> switches;
  std::vector<unsigned> switchTimes;
  for (const LoggedCommand& c : commands) {
    if (c.command >= 10) continue;
    switches.push_back(c.command);
    switchTimes.push_back(c.clockMs);
  }
  ASSERT_GE(switches.size(), kStory.size()) << result.out;
  EXPECT_EQ(std::vector<unsigned>(switches.begin(), switches.begin() + kStory.size()), kStory);
  // Every effect stays long enough to be seen.
  for (size_t i = 1; i + 1 < kStory.size(); ++i) {
    EXPECT_GE(switchTimes[i + 1] - switchTimes[i], 15000u) << "effect " << kStory[i];
  }
  // The demo ended at the fountain's seventh word: nothing after it, no second pass.
  EXPECT_EQ(switches.size(), kStory.size()) << "the song came round again";
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().command, kNextWord);
  EXPECT_LE(commands.back().clockMs, kSongMs);
  size_t words = 0;
  for (const LoggedCommand& c : commands) {
    if (c.command != kNextWord) continue;
    ++words;
    EXPECT_GE(c.clockMs, switchTimes.back()) << "a word before the fountain shows";
  }
  EXPECT_EQ(words, 7u);
}
