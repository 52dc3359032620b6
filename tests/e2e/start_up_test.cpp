// Start-up failures of the real program, each in a folder of its own.
#include <gtest/gtest.h>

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
                                               {"--mode", "640x480"},
                                               {"--bogus"},
                                               {"--seconds"}}) {
    const auto result = folder.Run(args);
    EXPECT_EQ(result.exitCode, 2) << args[0];
    EXPECT_NE(result.err.find("zorvak:"), std::string::npos) << result.err;
  }
  const auto help = folder.Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("--record"), std::string::npos);
}
