// --data DIR: the demo runs with the data of DIR from any folder, and what the other options name
// stays where the demo was started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/demo_fixture.h"
#include "support/run_process.h"

namespace {

TEST(DataFolder, RunsFromAnyFolderAndWritesWhereItWasStarted) {
  DemoFolder data;
  testsupport::TempFolder elsewhere;
  const auto result =
      testsupport::RunProcess(ZORVAK_BIN,
                              {"--data", data.Path().string(), "--record", "take", "--trace-frame",
                               "0", "frame0.trace", "--seconds", "0.05"},
                              elsewhere.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(elsewhere.Path() / "take" / "frame-000000.png"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere.Path() / "frame0.trace"));
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "take"));

  // Without it, the same folder holds no data: the archive's own message and exit code.
  const auto without =
      testsupport::RunProcess(ZORVAK_BIN, {"--headless", "--seconds", "0.05"}, elsewhere.Path());
  EXPECT_EQ(without.exitCode, 255) << without.err;
}

// --stats FILE is written where the demo was started, and a file it cannot write is refused
// before the run rather than found out after it.
TEST(DataFolder, StatisticsGoWhereTheDemoWasStartedOrAreRefusedAtOnce) {
  DemoFolder data;
  testsupport::TempFolder elsewhere;
  const auto written = testsupport::RunProcess(
      ZORVAK_BIN,
      {"--data", data.Path().string(), "--headless", "--seconds", "0.05", "--stats", "stats.csv"},
      elsewhere.Path());
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_TRUE(std::filesystem::exists(elsewhere.Path() / "stats.csv"));
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "stats.csv"));
  const auto refused =
      testsupport::RunProcess(ZORVAK_BIN,
                              {"--data", data.Path().string(), "--headless", "--seconds", "0.05",
                               "--stats", "no-such-folder/stats.csv"},
                              elsewhere.Path());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("--stats " + (elsewhere.Path() / "no-such-folder/stats.csv").string() +
                             ": cannot write it"),
            std::string::npos)
      << refused.err;
}

TEST(DataFolder, AFolderThatCannotBeUsedIsSaid) {
  testsupport::TempFolder elsewhere;
  const auto missing = testsupport::RunProcess(
      ZORVAK_BIN, {"--data", "no-such-folder", "--headless"}, elsewhere.Path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("--data no-such-folder"), std::string::npos) << missing.err;
  const auto empty = testsupport::RunProcess(ZORVAK_BIN, {"--data"}, elsewhere.Path());
  EXPECT_EQ(empty.exitCode, 2);
}

}  // namespace
