// The inspector's archive and module commands, run as a separate process on files written here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "content/archive_writer.h"
#include "content/music/xm_writer.h"

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// Binary mode and stream-buffer iterators keep every byte, whitespace included. A file that cannot
// be opened reads as an empty string, so a test expecting no contents must check separately that
// the file exists.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes on return, which flushes the bytes before a child process opens the file.
void Spill(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Inside single quotes the POSIX shell takes everything literally except a single quote, so that
// character closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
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

class Inspector : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the template has to be a writable string. dir is
    // assigned only after it succeeds: GoogleTest calls TearDown even when SetUp fails, and
    // remove_all then gets an empty path.
    std::string pattern = (fs::temp_directory_path() / "zorvak-inspect-XXXXXX").string();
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

  // Goes through the shell to redirect both streams into files in dir. Each call overwrites those
  // two files, so their text is copied into the result before returning.
  RunResult Run(const std::vector<std::string>& arguments) {
    std::string command = Quote(ZORVAK_INSPECT_BINARY);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    const fs::path out = dir / "stdout.txt";
    const fs::path err = dir / "stderr.txt";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    const int status = std::system(command.c_str());
    // A fatal assertion can't be used in a function that returns a value, so this one records the
    // failure and carries on.
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return {WEXITSTATUS(status), Slurp(out), Slurp(err)};
  }

  fs::path dir;
  std::string archive;
  // Kept in memory so that a test can derive a damaged copy, or check that the file on disk is
  // unchanged.
  std::vector<uint8_t> archiveBytes;
};

TEST_F(Inspector, ListShowsNameOffsetAndSizeOfEveryEntry) {
  const RunResult result = Run({"list", archive});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // Contents start after a 4-byte header and three 38-byte entries: 4 + 3 * 38 = 118. The first
  // entry's 6 bytes bring the next offset to 124, and the empty entry adds nothing, so the third
  // starts there too. The comparison is exact, column padding included.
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
  for (const Case& c : {Case{"pobjetos.tga", "TGA\x01\x02\x03"}, Case{"empty.dat", ""},
                        Case{"parchivo.txt", "two\nlines\n"}}) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / (std::string(c.name) + ".out");
    const RunResult result = Run({"extract", archive, c.name, out.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Without this check the empty.dat case would pass even if no file had been written, since
    // Slurp gives an empty string for both.
    ASSERT_TRUE(fs::exists(out));
    EXPECT_EQ(Slurp(out), c.contents);
  }
}

// Whitespace-separated fields of every line.
std::vector<std::vector<std::string>> Fields(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back(std::istream_iterator<std::string>(words),
                       std::istream_iterator<std::string>());
  }
  return lines;
}

// Builds a small module whose speed changes halfway and whose first pattern plays twice, so the
// times come out right only if the tool follows the order list and carries the speed from one
// pattern to the next.
TEST_F(Inspector, SyncListsEveryCommandInSongOrderWithItsTime) {
  using namespace content::music;
  XmSong song;
  song.channels = 3;
  song.speed = 6;  // 6 ticks at 125 BPM: 120 ms a row
  song.tempo = 125;
  song.orders = {0, 1, 0};
  // Eight rows and three channels; At takes the row, then the channel. At 120 ms a row this
  // pattern lasts 960 ms the first time through.
  XmPattern first(8, 3);
  first.At(0, 2) = {kNoNote, 0, 0, kEffectSync, 1};
  first.At(4, 1) = {kNoNote, 0, 0, kEffectSync, 206};  // two on a row: channel order
  first.At(4, 0) = {kNoNote, 0, 0, kEffectSync, 201};
  first.At(6, 0) = {kNoNote, 0, 0, 10, 0x01};  // another effect, not a command
  XmPattern second(4, 3);
  // The new speed already counts for the row that sets it: otherwise the command on row 2 would
  // come at 1140 ms, not 1080.
  second.At(0, 1) = {kNoNote, 0, 0, kEffectSetSpeed, 3};  // 60 ms a row from here on
  second.At(2, 0) = {kNoNote, 0, 0, kEffectSync, 150};
  song.patterns = {first, second};
  const fs::path module = dir / "song.xm";
  Spill(module, WriteXm(song));

  const RunResult result = Run({"sync", module.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  using Line = std::vector<std::string>;
  // Order and pattern differ on the last three lines: order 2 plays pattern 0 again. The second
  // pattern ends at 960 + 4 * 60 = 1200 ms, and row 4 of the repeat follows at 1200 + 4 * 60 =
  // 1440.
  const std::vector<Line> expected = {
      {"order", "row", "pattern", "channel", "time_ms", "command"},
      {"0", "0", "0", "2", "0.0", "1"},
      {"0", "4", "0", "0", "480.0", "201"},
      {"0", "4", "0", "1", "480.0", "206"},
      {"1", "2", "1", "0", "1080.0", "150"},  // 960 + 2 rows of 60
      {"2", "0", "0", "2", "1200.0", "1"},    // the first pattern again, at the new speed
      {"2", "4", "0", "0", "1440.0", "201"},
      {"2", "4", "0", "1", "1440.0", "206"},
  };
  // Comparing fields leaves the column widths free; the raw output is printed on a mismatch.
  EXPECT_EQ(Fields(result.out), expected) << result.out;
}

TEST_F(Inspector, HelpAndVersion) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_THAT(help.out, HasSubstr("list ARCHIVE"));
  EXPECT_THAT(help.out, HasSubstr("extract ARCHIVE NAME OUT"));
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, HasSubstr("zorvak-inspect "));
  // Asking for a command's help is a success on stdout, while the same usage text after wrong
  // arguments goes to stderr with exit code 1.
  const RunResult commandHelp = Run({"extract", "--help"});
  EXPECT_EQ(commandHelp.exitCode, 0);
  EXPECT_THAT(commandHelp.out, HasSubstr("usage: zorvak-inspect extract ARCHIVE NAME OUT"));
}

TEST_F(Inspector, ErrorsExitWithOneAndSayWhy) {
  std::vector<uint8_t> corrupt = archiveBytes;
  // The index is the 4-byte header, one whole 38-byte entry, then 34 bytes into the next. The file
  // is only 134 bytes long, so a size with this byte set overshoots it in either byte order.
  corrupt[4 + 38 + 34] = 0xFF;  // entry 1's size now runs past the file
  const std::string corruptPath = (dir / "corrupt.dat").string();
  Spill(corruptPath, corrupt);
  const std::string missing = (dir / "missing.dat").string();
  const std::string out = (dir / "x.out").string();
  const std::string module = (dir / "song.xm").string();  // a file of another kind
  // Read as a count, the first four bytes ask for over a billion entries, far more than this
  // 21-byte file could hold.
  Spill(module, Bytes("Extended Module: song"));

  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  // Extracting the intact first entry from the corrupt archive must fail as well, so one bad entry
  // rejects the whole archive. The "cannot create" path has missing parent directories, which
  // makes creation fail whatever the user's permissions.
  const Case cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command \"frobnicate\""},
      {{"list"}, "usage: zorvak-inspect list ARCHIVE"},
      {{"list", archive, "extra"}, "usage: zorvak-inspect list ARCHIVE"},
      {{"extract", archive, "pobjetos.tga"}, "usage: zorvak-inspect extract"},
      {{"list", missing}, missing + ": cannot open the archive"},
      {{"list", corruptPath}, "entry 1 \"empty.dat\""},
      {{"list", module}, module + ": not an archive, or a damaged one: the entry count"},
      {{"extract", corruptPath, "pobjetos.tga", out}, "reaches past the end of the file"},
      {{"extract", archive, "nothere.tga", out}, "no entry named \"nothere.tga\""},
      {{"extract", archive, "pobjetos.tga", (dir / "no" / "such" / "dir").string()},
       "cannot create"},
      {{"extract", archive, "pobjetos.tga", archive}, "is the archive itself"},
      {{"sync"}, "usage: zorvak-inspect sync MODULE"},
      {{"sync", missing}, missing + ": cannot open"},
      {{"sync", archive}, archive + ": signature at offset 0: not an XM module"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const RunResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.err, HasSubstr(c.expected));
    EXPECT_EQ(result.out, "");
  }
  // Two of the failing extractions name this path; neither may leave a file behind.
  EXPECT_FALSE(fs::exists(out));
  // Extracting onto the archive must be refused before the output is opened, or the source would
  // be truncated.
  EXPECT_EQ(Slurp(archive), std::string(archiveBytes.begin(), archiveBytes.end()));
}

}  // namespace
