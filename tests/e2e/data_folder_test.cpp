// --data DIR: the demo runs with the data of DIR from any folder, and what the other options name
// stays where the demo was started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"
#include "support/run_process.h"

namespace {

TEST(DataFolder, RunsFromAnyFolderAndWritesWhereItWasStarted) {
  DemoFolder data;
  testsupport::TempFolder elsewhere;
  const auto result =
      testsupport::RunProcess(ZORVAK_BIN,
                              {"--data", data.Path().string(), "--record", "take", "--trace-frame",
                               "0", "frame0.trace", "--seconds", "0.05", "--stats", "stats.csv"},
                              elsewhere.Path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(elsewhere.Path() / "take" / "frame-000000.png"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere.Path() / "frame0.trace"));
  EXPECT_TRUE(std::filesystem::exists(elsewhere.Path() / "stats.csv"));
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "take"));
  EXPECT_FALSE(std::filesystem::exists(data.Path() / "stats.csv"));
}

// Without --data and without data in the current folder, the program looks beside its own folder
// (bin/../data, as the build lays it out), then in the installed one (bin/../share/zorvak); the
// first that holds any of the files is used, and what is missing is said with the folders looked
// in.
TEST(DataFolder, FoundBesideTheProgramThenInTheInstalledFolder) {
  namespace fs = std::filesystem;
  testsupport::TempFolder tree, elsewhere;
  fs::create_directories(tree.Path() / "bin");
  fs::copy_file(ZORVAK_BIN, tree.Path() / "bin" / "zorvak");
  const std::string program = (tree.Path() / "bin" / "zorvak").string();
  auto link = [](const fs::path& folder, std::vector<std::string> files) {
    fs::create_directories(folder);
    for (const std::string& f : files) fs::create_symlink(fs::path(ZORVAK_DATA) / f, folder / f);
  };
  auto run = [&] {
    return testsupport::RunProcess(program, {"--headless", "--seconds", "0.05"}, elsewhere.Path());
  };
  const fs::path beside = tree.Path() / "data", installed = tree.Path() / "share" / "zorvak";

  const auto nowhere = run();
  EXPECT_EQ(nowhere.exitCode, 255) << nowhere.err;
  for (const fs::path& folder : {elsewhere.Path(), beside, installed}) {
    EXPECT_NE(nowhere.err.find("\n  " + folder.string() + "\n"), std::string::npos) << nowhere.err;
  }
  EXPECT_NE(nowhere.err.find("--data DIR"), std::string::npos);

  link(installed, {"zorvak.dat", "Kesdemo.xm", "kk4.msh"});
  const auto fromInstalled = run();
  EXPECT_EQ(fromInstalled.exitCode, 0) << fromInstalled.err;

  // A folder beside the program that lacks the archive comes first, and is named.
  link(beside, {"Kesdemo.xm", "kk4.msh"});
  const auto partial = run();
  EXPECT_EQ(partial.exitCode, 255) << partial.err;
  EXPECT_NE(partial.err.find("zorvak.dat is missing in " + beside.string()), std::string::npos)
      << partial.err;
  EXPECT_NE(partial.err.find("EL SUPER ARCHIVO NO SE HA INCIALIZADO"), std::string::npos);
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
