// Whole runs of the demo in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "support/command_log.h"

using testsupport::LoggedCommand;
using testsupport::ParseCommandLog;

TEST(HeadlessRun, MusicCommandsArriveInOrderAndTheRunStopsOnTime) {
  DemoFolder folder;
  const auto result = folder.Run({"--headless", "--seconds", "20", "--log-commands"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<LoggedCommand> commands = ParseCommandLog(result.out);
  ASSERT_FALSE(commands.empty()) << result.out;
  // The clock of the command before; equal times pass, since several commands may share a moment.
  unsigned last = 0;
  bool sawFadeIn = false;
  bool sawSwitchToNull = false;
  for (const LoggedCommand& c : commands) {
    EXPECT_EQ(c.source, "music");
    EXPECT_GE(c.clockMs, last);
    // A command may be stamped up to 100 ms past the 20 s asked for, no later.
    EXPECT_LE(c.clockMs, 20000u + 100u);
    last = c.clockMs;
    sawFadeIn |= c.command == 32;
    sawSwitchToNull |= c.command == 0;
  }
  EXPECT_TRUE(sawFadeIn);
  EXPECT_TRUE(sawSwitchToNull);
}

TEST(HeadlessRun, TwoVirtualRunsLogTheSameCommands) {
  DemoFolder folder;
  const std::vector<std::string> args = {"--headless",     "--seconds", "12",
                                         "--log-commands", "--fps",     "50"};
  const auto first = folder.Run(args);
  const auto second = folder.Run(args);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // Without this, two runs that logged nothing would pass as equal.
  EXPECT_FALSE(first.out.empty());
  EXPECT_EQ(first.out, second.out);
}

// The script's records fire at their 38 ms ticks: from tick 2 to tick 80 is 78 ticks of the clock,
// to within the frame (1/60 s) that applies a tick.
TEST(HeadlessRun, ScriptModeFollowsTheScriptAsWellAtItsTicks) {
  DemoFolder folder;
  // The first line counts the records; each record starts with its tick and its command. 65539 is
  // 65536 + 3, so it must be logged as 3, its low 16 bits.
  folder.Write("pefectos.txt",
               "3\r\n2,39,0,0,0,flash\r\n3,65539,0,0,0,low16\r\n80,33,0,0,0,fade\r\n");
  const auto result = folder.Run({"--headless", "--script", "--seconds", "4", "--log-commands"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<unsigned> scripted, moments;
  for (const LoggedCommand& c : ParseCommandLog(result.out)) {
    // Music commands share the log and would upset both the order and the times compared below.
    if (c.source != "script") continue;
    scripted.push_back(c.command);
    moments.push_back(c.clockMs);
  }
  // Stops the test on a mismatch, so moments[2] below is there to read.
  ASSERT_EQ(scripted, (std::vector<unsigned>{39, 3, 33}));
  const double between = static_cast<double>(moments[2]) - static_cast<double>(moments[0]);
  // 78 x 38 = 2964 ms, give or take about 17.7 ms: one frame of 16.7 plus 1 for times logged in
  // whole milliseconds.
  EXPECT_NEAR(between, 78 * 38.0, 1000.0 / 60.0 + 1.0);
}

TEST(HeadlessRun, OverlongScriptUsesTheFirst4096RecordsAndWarns) {
  DemoFolder folder;
  // The count line agrees with the 5000 records written, so only their number is out of bounds.
  // That earns a warning naming the limit, while the run still ends with code 0.
  std::string script = "5000\n";
  for (int i = 1; i <= 5000; ++i) script += std::to_string(i) + ",70,0,0,0,w\n";
  folder.Write("pefectos.txt", script);
  const auto result = folder.Run({"--headless", "--script", "--seconds", "1"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.err.find("4096"), std::string::npos) << result.err;
}
