// Opening: the table is checked against the file, and start-up failures end the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archive_fixture.h"
#include "win32_stand_in.h"

namespace {

using testing::HasSubstr;

// The data starts at 4 + 3 * 38 = 118, so "a.tga" covers 118 to 123, the empty entry starts and
// ends at 123, and "b" ends at 125. End is one past the last byte, which is why an empty entry has
// equal offset and end.
TEST(DataArchiveOpen, ReadsTheTable) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({{"a.tga", "12345"}, {"empty", ""}, {"b", "xy"}}));
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->Count(), 3u);
  const uint32_t dataAt = 4 + 3 * 38;
  EXPECT_EQ(DataArchive::EntryName(archive->Entry(0)), "a.tga");
  EXPECT_EQ(archive->Entry(0).offset, dataAt);
  EXPECT_EQ(archive->Entry(0).end, dataAt + 5);
  EXPECT_EQ(archive->Entry(1).offset, dataAt + 5);
  EXPECT_EQ(archive->Entry(1).end, dataAt + 5);
  EXPECT_EQ(archive->Entry(2).end, dataAt + 7);  // the last entry ends at the file's end
}

TEST(DataArchiveOpen, MissingFileIsUnreadable) {
  TempDir dir;
  const std::string path = (dir.Path() / "nothing.dat").string();
  const ArchiveOpenResult result = DataArchive::OpenPath(path);
  EXPECT_EQ(result.error, ArchiveOpenError::kUnreadable);
  EXPECT_EQ(result.archive, nullptr);
  EXPECT_THAT(result.message, HasSubstr(path));
}

// A stream would be read forever: anything but a regular file is refused before it is read.
TEST(DataArchiveOpen, DirectoryDeviceOrFifoIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = (dir.Path() / "fifo.dat").string();
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a reader
  // that merely opened the path could hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.Path().string(), std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(path);
    const ArchiveOpenResult result = DataArchive::OpenPath(path);
    EXPECT_EQ(result.error, ArchiveOpenError::kNotRegular);
    EXPECT_EQ(result.archive, nullptr);
    EXPECT_EQ(result.message, path + ": not a regular file");
  }
}

// Each case is a damaged form of one good archive of 93 bytes: 80 for the count and two records,
// then 10 and 3 bytes of data. The message must name the place of the damage as well as the kind.
TEST(DataArchiveOpen, TableThatDoesNotFitTheFileIsRejected) {
  const std::vector<uint8_t> good =
      BuildArchive({{"pfuente.tga", "0123456789"}, {"pp.dat", "abc"}});
  const uint32_t dataAt = 4 + 2 * 38;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<std::string> expected;  // pieces of the message
  };
  // Works on a copy, so no case inherits another's damage.
  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> bytes = good;
    PatchU32(bytes, at, value);
    return bytes;
  };
  // The sum 4294967280 + 32 wraps to 16 in 32 bits, which lies inside the file. A bounds check on
  // the wrapped sum would accept it, so the overflow has to be noticed by itself.
  std::vector<uint8_t> overflowing = patched(RecordAt(0) + 30, 0xFFFFFFF0u);
  PatchU32(overflowing, RecordAt(0) + 34, 0x20);
  const std::string fileSize = std::to_string(good.size());
  // A count of 3 needs a table of 118 bytes, more than the 93 there are. The cut table keeps 62 of
  // its 80 bytes. The entry one byte too long starts at 90, and its size of 4 takes it to 94, just
  // past the end; its offset field is at 42 + 30 = 72.
  const Case cases[] = {
      {"shorter than the count", {1, 0}, {"2 bytes", "count at offset 0"}},
      {"count past the file", patched(0, 3), {"count 3", "past the end of the file"}},
      {"huge count", patched(0, 0xFFFFFFFFu), {"count 4294967295"}},
      {"table cut short",
       std::vector<uint8_t>(good.begin(), good.begin() + 4 + 38 + 20),
       {"count 2", "(62 bytes)"}},
      {"entry one byte too long",
       patched(RecordAt(1) + 34, 4),
       {"entry 1 \"pp.dat\"", "offset field at 72",
        "data at offset " + std::to_string(dataAt + 10) + " + 4 bytes",
        "reaches past the end of the file (" + fileSize + " bytes)"}},
      {"offset past the file",
       patched(RecordAt(0) + 30, 100000),
       {"entry 0 \"pfuente.tga\"", "offset field at 34", "data at offset 100000 + 10 bytes",
        "past the end"}},
      {"offset and size overflow",
       overflowing,
       {"entry 0 \"pfuente.tga\"", "4294967280 + 32 bytes", "overflows 32 bits"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Write("bad.dat", c.bytes).string();
    const ArchiveOpenResult result = DataArchive::OpenPath(path);
    EXPECT_EQ(result.error, ArchiveOpenError::kCorruptTable);
    EXPECT_EQ(result.archive, nullptr);
    EXPECT_THAT(result.message, HasSubstr(path + ": "));
    for (const std::string& piece : c.expected) EXPECT_THAT(result.message, HasSubstr(piece));
  }
}

// A count whose table the file could hold (a sparse file of 3.8 GB) is refused before its table is
// read or anything is allocated from it.
TEST(DataArchiveOpen, ACountPastWhatAnArchiveHoldsIsRefusedBeforeTheTableIsRead) {
  TempDir dir;
  std::vector<uint8_t> count(4);
  PatchU32(count, 0, 100000000u);
  const std::filesystem::path path = dir.Write("huge.dat", count);
  // The file is stretched to the exact size of the table, so the count agrees with it and only the
  // limit on entries can refuse it. The ull suffix keeps the product in 64 bits, as 3800000000
  // does not fit a signed 32-bit int.
  std::filesystem::resize_file(path, 4 + 100000000ull * 38);
  const ArchiveOpenResult result = DataArchive::OpenPath(path.string());
  EXPECT_EQ(result.error, ArchiveOpenError::kCorruptTable);
  EXPECT_THAT(result.message, HasSubstr("entry count 100000000 at offset 0 is more than an "
                                        "archive holds (at most 65536)"));
}

TEST(DataArchiveOpen, NamesWithOddBytesAreEscapedInMessages) {
  std::vector<uint8_t> bytes = BuildArchive({{"pic.tga", "abc"}});
  // Byte 3 of the name is the dot in "pic.tga"; it becomes a control character.
  bytes[RecordAt(0) + 3] = 0x07;
  // The false size makes the open fail, which is what gets the name into a message at all.
  PatchU32(bytes, RecordAt(0) + 34, 99);
  TempDir dir;
  const ArchiveOpenResult result = DataArchive::OpenPath(dir.Write("bad.dat", bytes).string());
  EXPECT_THAT(result.message, HasSubstr("\"pic\\x07tga\""));
}

// Start-up opens "zorvak.dat" in the working directory.
class StartUpOpen : public testing::Test {
 protected:
  // Open takes no path and reports through globals, so each test gets its own working directory
  // and starts with no archive and no recorded message box.
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    lastMessageBox = {};
    dataArchive = nullptr;
  }
  // The old directory is restored before the dir member is destroyed, so the process is not
  // standing in the directory being removed.
  void TearDown() override { std::filesystem::current_path(previous); }

  // In these tests the end of the process arrives as a ProcessExit exception that carries the
  // code. If Open returns normally, the failure is recorded and 0 comes back, which matches none
  // of the codes expected below.
  unsigned ExitCodeOfOpen() {
    try {
      DataArchive::Open();
    } catch (const ProcessExit& exit) {
      return exit.code;
    }
    ADD_FAILURE() << "Open did not end the process";
    return 0;
  }

  TempDir dir;
  std::filesystem::path previous;
};

// Success is seen through the global pointer, and no message box may have appeared.
TEST_F(StartUpOpen, PublishesTheArchive) {
  dir.Write("zorvak.dat", BuildArchive({{"loading.tga", "pixels"}}));
  DataArchive::Open();
  ASSERT_NE(dataArchive, nullptr);
  EXPECT_TRUE(dataArchive->Find("loading.tga"));
  EXPECT_EQ(lastMessageBox.calls, 0);
}

// A missing archive has a fixed text without a path and its own exit code, -1, where the other
// failures here give 1.
TEST_F(StartUpOpen, MissingArchiveShowsItsMessageAndExitsWithMinusOne) {
  EXPECT_EQ(ExitCodeOfOpen(), static_cast<unsigned>(-1));
  EXPECT_EQ(lastMessageBox.calls, 1);
  EXPECT_EQ(lastMessageBox.text, "EL SUPER ARCHIVO NO SE HA INCIALIZADO");
  EXPECT_EQ(lastMessageBox.caption, "ERROR");
  EXPECT_EQ(dataArchive, nullptr);
}

TEST_F(StartUpOpen, CorruptTableNamesTheEntryAndExitsWithOne) {
  std::vector<uint8_t> bytes = BuildArchive({{"a", "1"}, {"pfuente.tga", "22"}});
  // Only entry 1's size is damaged, so the message must name the second entry and not the first.
  PatchU32(bytes, RecordAt(1) + 34, 5000);
  dir.Write("zorvak.dat", bytes);
  EXPECT_EQ(ExitCodeOfOpen(), 1u);
  EXPECT_EQ(lastMessageBox.caption, "ERROR");
  EXPECT_THAT(lastMessageBox.text, HasSubstr("zorvak.dat: entry 1 \"pfuente.tga\""));
  EXPECT_THAT(lastMessageBox.text, HasSubstr("+ 5000 bytes reaches past the end of the file"));
  EXPECT_EQ(dataArchive, nullptr);
}

TEST_F(StartUpOpen, ArchiveThatIsADirectoryExitsWithOne) {
  // The name exists but is a directory, so this must give the reader's own message rather than the
  // one for a missing archive.
  std::filesystem::create_directory(dir.Path() / "zorvak.dat");
  EXPECT_EQ(ExitCodeOfOpen(), 1u);
  EXPECT_EQ(lastMessageBox.text, "zorvak.dat: not a regular file");
  EXPECT_EQ(dataArchive, nullptr);
}

}  // namespace
