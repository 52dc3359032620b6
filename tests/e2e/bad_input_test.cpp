// Bad input given to the real program: options it refuses, inputs that are no regular files, and
// numbers in the data that no scene holds. Each ends the run with a message and an exit code, and
// none crashes or hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "e2e/demo_fixture.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t U32At(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// The absolute offset of an archive entry's data, from the archive's table.
size_t EntryOffset(const std::string& archive, const std::string& name) {
  const uint32_t count = U32At(archive, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t record = 4 + static_cast<size_t>(i) * 38;
    if (std::string(archive.c_str() + record) == name) return U32At(archive, record + 30);
  }
  ADD_FAILURE() << name << " is not in the archive";
  return 0;
}

void PutFloat(std::string& bytes, size_t at, float value) { std::memcpy(&bytes[at], &value, 4); }

}  // namespace

TEST(BadInput, OptionsOutOfRangeAreRefusedWithAHint) {
  DemoFolder folder(std::vector<std::string>{});
  const std::vector<std::vector<std::string>> cases = {
      {"--mode", "-1x480x32"}, {"--mode", "640x+480x32"}, {"--mode", "99999x480x32"},
      {"--seconds", "inf"},    {"--seconds", "nan"},      {"--seconds", "-1"},
      {"--seconds", "86401"},  {"--start-at", "1e20"},    {"--start-at", "-0.5"},
      {"--fps", "-5"},         {"--effect", "-1"},        {"--trace-frame", "-1", "t.txt"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto result = folder.Run(args);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(args[0]), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("See zorvak --help"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Usage: zorvak"), std::string::npos) << "a hint, not the whole help";
  }
  // The largest time taken is a day.
  const auto day = folder.Run({"--seconds", "86400", "--help"});
  EXPECT_EQ(day.exitCode, 0) << day.err;
}

TEST(BadInput, TraceThatIsNotWrittenEndsWithOne) {
  DemoFolder folder;
  const auto unwritable = folder.Run(
      {"--headless", "--seconds", "0.5", "--trace-frame", "3", "no-such-folder/trace.txt"});
  EXPECT_EQ(unwritable.exitCode, 1) << unwritable.err;
  EXPECT_NE(unwritable.err.find("--trace-frame"), std::string::npos) << unwritable.err;
  const auto neverReached =
      folder.Run({"--headless", "--seconds", "0.5", "--trace-frame", "100000", "trace.txt"});
  EXPECT_EQ(neverReached.exitCode, 1) << neverReached.err;
  EXPECT_NE(neverReached.err.find("no trace written"), std::string::npos) << neverReached.err;
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "trace.txt"));
}

// A stream in place of an input would be read forever; a directory cannot be read at all.
TEST(BadInput, InputsThatAreNoRegularFilesAreRefused) {
  for (const std::string name : {"zorvak.dat", "kk4.msh", "Kesdemo.xm"}) {
    for (const bool device : {true, false}) {
      SCOPED_TRACE(name + (device ? " as /dev/zero" : " as a folder"));
      std::vector<std::string> files = {"zorvak.dat", "Kesdemo.xm", "kk4.msh"};
      files.erase(std::find(files.begin(), files.end(), name));
      DemoFolder folder(files);
      if (device) {
        std::filesystem::create_symlink("/dev/zero", folder.Path() / name);
      } else {
        std::filesystem::create_directory(folder.Path() / name);
      }
      const auto result = folder.Run({"--headless", "--seconds", "1"}, {}, 60);
      EXPECT_FALSE(result.timedOut);
      EXPECT_EQ(result.exitCode, 1) << result.err;
      EXPECT_NE(result.err.find(name + ": not a regular file"), std::string::npos) << result.err;
    }
  }
}

// One number out of place in each binary input: the run stops at load with the file, the field
// and its offset, where it used to crash in the device or overflow in the ray tracer.
TEST(BadInput, NonFiniteOrAbsurdNumbersStopTheDemoNamingTheField) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string archive = ReadAll(std::filesystem::path(ZORVAK_DATA) / "zorvak.dat");
  const std::string scene = ReadAll(std::filesystem::path(ZORVAK_DATA) / "kk4.msh");
  struct Case {
    const char* name;
    std::string file, bytes;
    std::vector<std::string> report;
  };
  std::vector<Case> cases;
  {
    std::string bytes = archive;
    PutFloat(bytes, EntryOffset(archive, "pp.dat") + 8, nan);  // the first vertex's x
    cases.push_back({"NaN in pp.dat", "zorvak.dat", bytes, {"pp.dat", "positions at offset 8"}});
  }
  {
    std::string bytes = archive;
    PutFloat(bytes, EntryOffset(archive, "datosray.dat") + 16, 1e13f);  // the second key's yaw
    cases.push_back({"huge yaw in datosray.dat",
                     "zorvak.dat",
                     bytes,
                     {"datosray.dat", "key 1 yaw at offset 16"}});
  }
  {
    // Group count, node count, the node's name and key count, the run's repeat and rotation: the
    // first key's position follows at offset 150.
    std::string bytes = scene;
    PutFloat(bytes, 150, nan);
    cases.push_back({"NaN in kk4.msh",
                     "kk4.msh",
                     bytes,
                     {"kk4.msh", "node 0 key run at key 0 position at offset 150"}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoFolder folder;
    folder.Write(c.file, c.bytes);
    const auto result = folder.Run({"--headless", "--seconds", "1"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    for (const std::string& piece : c.report) {
      EXPECT_NE(result.err.find(piece), std::string::npos) << result.err;
    }
  }
}

// A scene whose texture name carries terminal commands (set the title, clear the screen): the
// message names the picture with those bytes escaped, and the scene file that asked for it.
TEST(BadInput, NamesFromFilesReachTheTerminalEscapedAndWithTheFileThatNamedThem) {
  std::string scene = ReadAll(std::filesystem::path(ZORVAK_DATA) / "kk4.msh");
  // The last material's texture file name: 144 bytes into the last 404.
  const std::string hostile = std::string("\x1b]0;owned\x07\x1b[2Jstone") + '\0';
  scene.replace(scene.size() - 404 + 144, hostile.size(), hostile);
  DemoFolder folder;
  folder.Write("kk4.msh", scene);
  const auto result = folder.Run({"--headless", "--seconds", "1"});
  EXPECT_NE(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\x07'), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\\x1B]0;owned\\x07\\x1B[2Jstone.tga (named by kk4.msh)"),
            std::string::npos)
      << result.err;
}
