// Start-up failures of the real program, each in a folder of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "content/archive_writer.h"
#include "e2e/demo_fixture.h"

namespace {

std::string ToString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(StartUp, MissingArchiveEndsWithMinusOneBeforeTheDialog) {
  DemoFolder folder({"Kesdemo.xm"});
  const auto result = folder.Run({"--headless"});
  EXPECT_EQ(result.exitCode, 255) << result.err;  // -1 as the shell sees it
  EXPECT_NE(result.err.find("EL SUPER ARCHIVO NO SE HA INCIALIZADO"), std::string::npos)
      << result.err;
}

TEST(StartUp, MusicModuleFailuresAreReportedThroughTheRenderer) {
  struct Case {
    const char* name;
    const char* module;  // null: no module file at all
    const char* reason;  // what standard error says of the file
  };
  const Case cases[] = {{"missing", nullptr, "Kesdemo.xm: No such file or directory"},
                        {"garbage", "this is not a tracker module at all",
                         "Kesdemo.xm: not a module that can be played: "},
                        {"empty", "", "Kesdemo.xm: the file is empty, no module"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoFolder folder({"zorvak.dat", "kk4.msh"});
    if (c.module != nullptr) folder.Write("Kesdemo.xm", c.module);
    const auto result = folder.Run({"--headless"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("DX ERROR"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("error loading music module"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

TEST(StartUp, CorruptArchiveTableEndsWithOneAndSaysWhere) {
  ArchiveWriter writer;
  writer.Add("a.tga", std::vector<uint8_t>(64, 7));
  std::vector<uint8_t> bytes = writer.Build();
  bytes.resize(bytes.size() - 10);  // the entry now reaches past the end of the file
  DemoFolder folder({"Kesdemo.xm"});
  folder.Write("zorvak.dat", ToString(bytes));
  const auto result = folder.Run({"--headless"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("zorvak.dat"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("a.tga"), std::string::npos) << result.err;
}

TEST(StartUp, CancelInTheDialogEndsWithZero) {
  DemoFolder folder;
  const auto result = folder.Run({"--headless"}, {{"ZORVAK_DIALOG", "cancel"}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find("DX ERROR"), std::string::npos) << result.err;
}

TEST(StartUp, ModeTheDisplayLacksIsRefusedClearly) {
  DemoFolder folder;
  const auto result = folder.Run({"--headless", "--mode", "123x45x32"});
  EXPECT_EQ(result.exitCode, 2) << result.err;  // an option fault, as the others are
  EXPECT_NE(result.err.find("123x45x32"), std::string::npos) << result.err;
}

// A display named but not there (no server behind DISPLAY) is an error at once, where the
// dialog used to wait unseen and a --mode run to play to nobody.
TEST(StartUp, ADisplayThatCannotBeOpenedIsAnError) {
  DemoFolder folder;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--mode", "640x480x32"}}) {
    SCOPED_TRACE(args.empty() ? "dialog" : "--mode");
    const auto result = folder.Run(
        args, {{"DISPLAY", ":64999"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}}, 60);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("(DISPLAY=:64999, WAYLAND_DISPLAY=) cannot be opened"),
              std::string::npos)
        << result.err;
  }
}

TEST(StartUp, WithoutADisplayItSaysHowToRecordInstead) {
  DemoFolder folder;
  const auto result =
      folder.Run({}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_NE(result.err.find("--record"), std::string::npos) << result.err;
}

TEST(StartUp, BadOptionsAreRefusedWithUsageHints) {
  DemoFolder folder;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--fps", "0"},
                                               {"--mode", "640x480x24"},
                                               {"--mode", "640x"},
                                               {"--bogus"},
                                               {"--seconds"}}) {
    const auto result = folder.Run(args);
    EXPECT_EQ(result.exitCode, 2) << args[0];
    EXPECT_NE(result.err.find("zorvak:"), std::string::npos) << result.err;
  }
  const auto help = folder.Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--record"), std::string::npos);
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;

  // A mistyped option is answered with the one it likely meant; an unlike one with none.
  const std::pair<const char*, const char*> typos[] = {
      {"--mdoe", "did you mean --mode?"},
      {"--headles", "did you mean --headless?"},
      {"--thread", "did you mean --threads?"},
      {"--log", "did you mean --log-commands?"},
      {"--frobnicate", "unknown option '--frobnicate'\nSee zorvak --help"}};
  for (const auto& [typed, said] : typos) {
    const auto result = folder.Run({typed});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
  }
}

TEST(StartUp, AModeWithoutBitsIsOneOf32) {
  DemoFolder folder;
  const auto result = folder.Run(
      {"--mode", "640x480", "--headless", "--seconds", "0.05", "--trace-frame", "0", "t.trace"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::ifstream trace(folder.Path() / "t.trace");
  std::string first, target;
  std::getline(trace, first);
  std::getline(trace, target);
  EXPECT_EQ(target, "target 640 480 32");
}

// A start past the song's end would play it all unseen and show or record nothing: refused at
// once with the song's length, before any output is made.
TEST(StartUp, AStartPastTheSongsEndIsRefused) {
  DemoFolder folder;
  const std::vector<std::vector<std::string>> cases = {
      {"--start-at", "400", "--headless"},
      {"--ranges", "400-410", "--record", "take"},
      {"--ranges", "10-10.5,400-410", "--record", "take"}};  // a later range records nothing too
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto result = folder.Run(args);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("past the song's end: it lasts "), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "take"));
  }
}

// A range that only ends past the song's end is kept (it has something to record) but said, not
// cut without a word. Seen without playing to the end: the recording is refused next, for its
// name, which shows the range itself was let through.
TEST(StartUp, ARangeEndingPastTheSongsEndIsKeptAndSaid) {
  DemoFolder folder;
  const auto result = folder.Run({"--ranges", "10-10.5,289-300", "--record", "take.avi"});
  EXPECT_NE(result.err.find("zorvak: --ranges 289-300 ends past the song's end: it lasts 4:51 "
                            "(291.8 s); the recording stops where the demo ends\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("10-10.5 ends past"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("take.avi"), std::string::npos) << result.err;
  EXPECT_EQ(result.exitCode, 1) << result.err;
}
