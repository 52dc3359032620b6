/*
 * Checks how a script's text becomes the records of the global eventScript, and how the tick timer
 * then fires them. A script is a count followed by records of tick, command, three numbers and a
 * word. Tests that play one load it from a temporary file, call the timer procedure and hand the
 * dispatched commands over; only then do the ramps and the current effect show what fired. All
 * this state is global, so the fixture resets it before each test. Faults in the text are looked
 * for on stderr, captured around the load.
 */
#include "sequencing/event_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sequencing/commands.h"
#include "sequencing/demo_state.h"
#include "sequencing/effect.h"
#include "sequencing/sequencer.h"

namespace {

class EventScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests running at once in separate
    // processes do not overwrite each other's script.
    path_ = std::filesystem::temp_directory_path() /
            ("pefectos-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
    eventScript = EventScript{};
    // Script ticks count from here: with 0 at the start, the first timer call is tick 1.
    tickCount = 0;
    scriptMode = 1;
    ResetSequencer();
    effectTable.count = kEffectSlots;  // switches need a table; no effect is called
  }
  void TearDown() override {
    // Removing a file that was never written is no error, so tests that do not call Load need no
    // special case.
    std::filesystem::remove(path_);
    scriptMode = 0;
  }

  void Load(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before it is read. Binary mode keeps line ends as given, on which the reported offsets
    // depend.
    std::ofstream(path_, std::ios::binary) << text;
    LoadEventScriptFrom(path_.c_str());
  }

  // Runs the tick timer n times and applies what it dispatched.
  static void Tick(int n) {
    for (int i = 0; i < n; ++i) TickTimerProc(0, 0, 0, 0, 0);
    // Commands are applied once, after the last tick. To see the state between two ticks, a test
    // has to call Tick twice.
    ApplyHandedOverCommands();
  }

  std::filesystem::path path_;
};

}  // namespace

TEST_F(EventScriptTest, ParsesNumbersWithAutomaticBase) {
  // 010 is octal and gives 8, 0x20 gives 32. The text also mixes both kinds of line end, a blank
  // line, leading spaces and a last line without an end.
  Load("4\r\n010,0x20,-3,0,7,first\r\n9,65539,1,2,3,wrapped\n\n  12,33,0,0,0,x\r\n12,39,0,0,0,y");
  ASSERT_EQ(eventScript.recordCount, 4u);
  struct Expected {
    uint32_t tick, command;
    int32_t a, c;
    const char* word;
  };
  const Expected expected[] = {{8, 32, -3, 7, "first"},
                               {9, 65539, 1, 3, "wrapped"},
                               {12, 33, 0, 0, "x"},
                               {12, 39, 0, 0, "y"}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(eventScript.records[i].tick, expected[i].tick);
    EXPECT_EQ(eventScript.records[i].command, expected[i].command);
    EXPECT_EQ(eventScript.records[i].a, expected[i].a);
    EXPECT_EQ(eventScript.records[i].c, expected[i].c);
    EXPECT_STREQ(eventScript.records[i].word, expected[i].word);
  }
}

TEST_F(EventScriptTest, CommandsFireOnTheirTickAsLow16Bits) {
  // 65539 is 65536 + 3, so its low 16 bits switch to effect 3. The record itself keeps the full
  // number; the cut comes when it fires.
  Load("3\n8,0x20,0,0,0,a\n9,65539,0,0,0,b\n9,39,0,0,0,c\n");
  Tick(7);
  EXPECT_EQ(fadeRamp.active, 0);
  Tick(1);
  EXPECT_EQ(fadeRamp.active, 1);
  Tick(1);  // both records of tick 9 in one timer call, in file order
  EXPECT_EQ(currentEffect.load(), 3u);
  EXPECT_EQ(flashRamp.active, 1);
  EXPECT_EQ(eventScript.nextRecord, 3u);
}

TEST_F(EventScriptTest, ARecordBehindTheClockHoldsBackEveryLaterOne) {
  // The first timer call is already tick 1, so the record for tick 0 never matches. It is not
  // stepped over either, and the one for tick 2 waits behind it.
  Load("2\n0,32,0,0,0,never\n2,39,0,0,0,blocked\n");
  Tick(5);
  EXPECT_EQ(fadeRamp.active, 0);
  EXPECT_EQ(flashRamp.active, 0);
  EXPECT_EQ(tickPending.load(), 6u);  // 1 at start plus one per tick
}

TEST_F(EventScriptTest, EmptyOrMissingScriptHasNoRecords) {
  Load("0\n");
  EXPECT_EQ(eventScript.recordCount, 0u);
  // Asked for (the dialog's box or --script) and not there: the run goes on with the music, and
  // says so.
  ::testing::internal::CaptureStderr();
  LoadEventScriptFrom("/nonexistent/pefectos.txt");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(eventScript.recordCount, 0u);
  EXPECT_NE(said.find("/nonexistent/pefectos.txt: No such file or directory; the script's"),
            std::string::npos)
      << said;
}

TEST_F(EventScriptTest, MoreThan4096RecordsKeepsTheFirst4096AndWarns) {
  std::string text = "5000\n";
  for (int i = 1; i <= 5000; ++i) text += std::to_string(i) + ",70,0,0,0,w\n";
  ::testing::internal::CaptureStderr();
  Load(text);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(eventScript.recordCount, kMaxScriptRecords);
  // Record i carries tick i + 1, so the last one kept has tick 4096.
  EXPECT_EQ(eventScript.records[4095].tick, 4096u);
  EXPECT_NE(warning.find("4096"), std::string::npos) << warning;
}

// Faults are reported with the file, record, field and offset; the records that can be read are
// used, and a malformed one is skipped rather than firing a command 0 or shifting every later one.
TEST_F(EventScriptTest, FaultsAreReportedAndTheReadableRecordsUsed) {
  const std::string longWord(300, 'w');
  const struct {
    const char* name;
    std::string text;
    std::vector<uint32_t> ticks;  // of the records kept
    std::vector<std::string> report;
  } cases[] = {
      {"malformed field",
       "2\n5,abc,1,1,1,bad\n6,39,0,0,0,good\n",
       {6},
       {"record 0 (line 2, offset 4): field command is not a number"}},
      {"missing comma",
       "2\n5;39,0,0,0,x\n6,39,0,0,0,y\n",
       {6},
       {"record 0 (line 2, offset 3): field tick is not followed by a comma"}},
      {"missing word", "2\n5,39,0,0,0,\n6,39,0,0,0,y\n", {6}, {"field word is missing"}},
      {"over-long word",
       "3\n5,39,0,0,0," + longWord + "\n6,39,0,0,0,y\n7,39,0,0,0,z\n",
       {5, 6, 7},
       {"record 0 (line 2, offset 13): field word is longer than 255 characters"}},
      {"count not a number",
       "abc\n5,39,0,0,0,x\n6,39,0,0,0,y\n",
       {5, 6},
       {"record count (line 1, offset 0): is not a count"}},
      {"negative count", "-2\n5,39,0,0,0,x\n", {5}, {"record count"}},
      {"fewer records than counted",
       "3\n5,39,0,0,0,x\n",
       {5},
       {"record 1 (line 3, offset 15): the file ends after 1 of 3 records"}},
      {"empty file", "", {}, {"record count (line 1, offset 0): the file is empty"}},
  };
  // The cases share one fixture, so each load must replace the records of the one before: the
  // empty file has to leave none although the previous case left one. Offsets count bytes from 0
  // over the whole file; in the first case abc starts at 4, after the count, its line end, the 5
  // and a comma. An unreadable count does not stop the records after it from being used.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::internal::CaptureStderr();
    Load(c.text);
    const std::string report = ::testing::internal::GetCapturedStderr();
    std::vector<uint32_t> ticks;
    for (uint32_t i = 0; i < eventScript.recordCount; ++i)
      ticks.push_back(eventScript.records[i].tick);
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_NE(report.find(path_.string() + ": "), std::string::npos) << report;
    // Only pieces of the report are matched, which leaves the rest of its wording free.
    for (const std::string& piece : c.report) {
      EXPECT_NE(report.find(piece), std::string::npos) << report;
    }
  }
  // The cut word keeps its first 255 characters.
  Load("1\n5,39,0,0,0," + longWord + "\n");
  EXPECT_EQ(std::string(eventScript.records[0].word), longWord.substr(0, 255));
}

TEST_F(EventScriptTest, WellFormedScriptIsReadSilently) {
  ::testing::internal::CaptureStderr();
  // Blank lines between and after the records are no fault, nor are carriage returns.
  Load("2\r\n5,39,0,0,0,x\r\n\r\n6,39,0,0,0,y\r\n\r\n");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(eventScript.recordCount, 2u);
}

TEST_F(EventScriptTest, ScriptThatIsNoRegularFileEndsTheDemo) {
  // The load runs in a child process, so its exit does not end the test program. /dev/zero has no
  // end, so the kind of file must be checked before reading to the end is tried.
  EXPECT_EXIT(LoadEventScriptFrom("/dev/zero"), ::testing::ExitedWithCode(1),
              "/dev/zero: not a regular file");
}
