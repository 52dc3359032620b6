// The inspector's archive commands, run as a separate process on archives written here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content/archive_writer.h"

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// Gives an empty string when the file cannot be opened, the same as for an empty file.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spill(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The text passes through std::string, so a literal is cut at its first zero byte; the contents
// used here have none.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Lets paths and arguments with spaces or shell characters reach the program unchanged; a'b is
// written as 'a'\''b'.
std::string Quote(const std::string& argument) {
  std::string quoted = "'";
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct RunResult {
  int exitCode;
  std::string out;
  std::string err;
};

// SetUp gives every test a fresh directory holding one archive of three entries, the middle one
// empty. Whatever a test or the program writes under dir goes away with it in TearDown.
class Inspector : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zorvak-inspect-XXXXXX").string();
    // The assertion leaves SetUp on failure, and GoogleTest then skips the test body.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ArchiveWriter writer;
    writer.Add("pobjetos.tga", Bytes("TGA\x01\x02\x03"));
    writer.Add("empty.dat", {});
    writer.Add("parchivo.txt", Bytes("two\nlines\n"));
    archive = (dir / "zorvak.dat").string();
    archiveBytes = writer.Build();
    Spill(archive, archiveBytes);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the program to completion and returns its exit code with both streams, kept apart so that
  // tests can require one of them to be empty. An empty argument list runs the bare program.
  RunResult Run(const std::vector<std::string>& arguments) {
    std::string command = Quote(ZORVAK_INSPECT_BINARY);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code; WEXITSTATUS means something only if the
    // process exited normally.
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), Slurp(out), Slurp(err)};
  }

  fs::path dir;
  std::string archive;
  std::vector<uint8_t> archiveBytes;
};

TEST_F(Inspector, ListShowsNameOffsetAndSizeOfEveryEntry) {
  const RunResult result = Run({"list", archive});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Entries appear in the order they were added. Each offset is the previous one plus the previous
  // size: 118 + 6 = 124, then 124 + 0 = 124.
  const std::string expected =
      "pobjetos.tga                          118          6\n"
      "empty.dat                             124          0\n"
      "parchivo.txt                          124         10\n";
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
}

TEST_F(Inspector, ExtractWritesTheEntrysBytes) {
  struct Case {
    const char* name;
    std::string contents;
  };
  // Covers control bytes, a zero-length entry and text with line breaks, which must come out
  // without any translation.
  for (const Case& c : {Case{"pobjetos.tga", "TGA\x01\x02\x03"}, Case{"empty.dat", ""},
                        Case{"parchivo.txt", "two\nlines\n"}}) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / (std::string(c.name) + ".out");
    const RunResult result = Run({"extract", archive, c.name, out.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Fatal, because reading a missing file would look just like a correctly extracted empty
    // entry.
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(Slurp(out), c.contents);
  }
}

TEST_F(Inspector, HelpAndVersion) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("list ARCHIVE"));
  EXPECT_THAT(help.out, HasSubstr("extract ARCHIVE NAME OUT"));
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // The trailing space requires something to follow the name without fixing the version itself.
  EXPECT_THAT(version.out, HasSubstr("zorvak-inspect "));
  const RunResult commandHelp = Run({"extract", "--help"});
  EXPECT_EQ(commandHelp.exitCode, 0);
  EXPECT_THAT(commandHelp.out, HasSubstr("usage: zorvak-inspect extract ARCHIVE NAME OUT"));
}

TEST_F(Inspector, ErrorsExitWithOneAndSayWhy) {
  std::vector<uint8_t> corrupt = archiveBytes;
  // Entries take 38 bytes after a 4-byte header, so entry 1 starts at 42 and this is byte 76. Its
  // data begins at 124, and even a size of 255 would end at 379 in a 134-byte file.
  corrupt[4 + 38 + 34] = 0xFF;  // entry 1's size now runs past the file
  const std::string corruptPath = (dir / "corrupt.dat").string();
  Spill(corruptPath, corrupt);
  const std::string missing = (dir / "missing.dat").string();
  const std::string out = (dir / "x.out").string();

  // The expected text is only a part of the message, and it also labels the case when a check
  // fails.
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // Wrong argument counts come first, then unreadable or damaged archives, then bad names and
  // outputs. The corrupt archive is refused even when the entry asked for is itself intact.
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"list"}, "usage: zorvak-inspect list ARCHIVE"},
      {{"list", archive, "extra"}, "usage: zorvak-inspect list ARCHIVE"},
      {{"extract", archive, "pobjetos.tga"}, "usage: zorvak-inspect extract"},
      {{"list", missing}, missing + ": cannot open the archive"},
      {{"list", corruptPath}, "entry 1 \"empty.dat\""},
      {{"extract", corruptPath, "pobjetos.tga", out}, "reaches past the end of the file"},
      {{"extract", archive, "nothere.tga", out}, "no entry named \"nothere.tga\""},
      {{"extract", archive, "pobjetos.tga", (dir / "no" / "such" / "dir").string()},
       "cannot create"},
      {{"extract", archive, "pobjetos.tga", archive}, "is the archive itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(c.expected));
    // Errors belong on stderr alone, so a failed command must print nothing on stdout.
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(fs::exists(out));
  // Checked after all the cases, one of which names the archive as its own output.
  EXPECT_EQ(Slurp(archive), std::string(archiveBytes.begin(), archiveBytes.end()));
}

}  // namespace
