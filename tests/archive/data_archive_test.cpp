// Lookup, bounded reads and line reads of an opened archive.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "archive_fixture.h"
#include "win32_stand_in.h"

namespace {

constexpr char kName30[] = "abcdefghijklmnopqrstuvwxyz0123";  // fills the record, no terminator

// Reads `n` bytes into a buffer prefilled with '#', and tells what ended up there.
std::string ReadInto(DataArchive& archive, uint32_t n) {
  std::string dest(n, '#');
  archive.ReadBytes(dest.data(), n);
  return dest;
}

TEST(DataArchiveFind, EmptyArchiveOpensAndEveryLookupFails) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({}));
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->Count(), 0u);
  EXPECT_FALSE(archive->Find("pp.dat"));
  EXPECT_FALSE(archive->Find(""));
  // With no window set, nothing can be read.
  EXPECT_EQ(ReadInto(*archive, 1), "#");
  char line[kArchiveLineBufferSize] = "x";
  EXPECT_EQ(archive->ReadLine(line), nullptr);
  EXPECT_STREQ(line, "");
}

TEST(DataArchiveFind, NamesCompareOverThirtyCharactersCaseSensitively) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({{"pp.dat", "short"}, {kName30, "thirty"}}));
  ASSERT_NE(archive, nullptr);
  const std::string name30 = kName30;
  struct Case {
    std::string requested;
    const char* contents;  // null: not found
  };
  const Case cases[] = {
      {"pp.dat", "short"},
      {"pp.da", nullptr},  // a shorter name needs the NUL right after it
      {"pp.dat.", nullptr},
      {"PP.DAT", nullptr},
      {name30, "thirty"},
      {name30 + "-and-more", "thirty"},  // only the first 30 characters take part
      {name30.substr(0, 29), nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    ASSERT_EQ(archive->Find(c.requested.c_str()), c.contents != nullptr);
    if (c.contents != nullptr) {
      EXPECT_EQ(ReadInto(*archive, static_cast<uint32_t>(std::strlen(c.contents))), c.contents);
    }
  }
}

TEST(DataArchiveFind, FirstOfTwoEqualNamesWins) {
  TempDir dir;
  std::vector<uint8_t> bytes = BuildArchive({{"twin.tga", "first"}, {"twin.tgb", "second"}});
  bytes[RecordAt(1) + 7] = 'a';  // the writer refuses duplicates, so make one by hand
  auto archive = OpenBytes(dir, bytes);
  ASSERT_NE(archive, nullptr);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(archive->Find("twin.tga"));
    EXPECT_EQ(ReadInto(*archive, 5), "first");
  }
}

TEST(DataArchiveFind, FailedLookupKeepsTheCurrentWindow) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({{"a", "0123456789"}, {"b", "XY"}}));
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->Find("a"));
  EXPECT_EQ(ReadInto(*archive, 3), "012");
  EXPECT_FALSE(archive->Find("missing"));
  EXPECT_EQ(ReadInto(*archive, 3), "345");
  // A successful lookup starts the window over, even on the same entry.
  ASSERT_TRUE(archive->Find("a"));
  EXPECT_EQ(ReadInto(*archive, 2), "01");
}

TEST(DataArchiveRead, ByteByByteDeliversExactlyTheEntryThenSkips) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({{"five", "ABCDE"}, {"next", "zzzz"}}));
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->Find("five"));
  const uint64_t start = archive->Position();
  std::string got;
  for (int i = 0; i < 5; ++i) got += ReadInto(*archive, 1);
  EXPECT_EQ(got, "ABCDE");
  EXPECT_EQ(ReadInto(*archive, 1), "#");  // byte 6 would be the next entry's
  EXPECT_EQ(ReadInto(*archive, 1), "#");
  EXPECT_EQ(archive->Position(), start + 7);  // skipped reads still advance
  EXPECT_EQ(archive->End(), start + 5);
}

TEST(DataArchiveRead, BlockReadsAreDeliveredWholeOrNotAtAll) {
  struct Case {
    uint32_t entrySize;
    std::vector<uint32_t> reads;
    std::vector<bool> delivered;
  };
  const Case cases[] = {
      {17, {18}, {false}},  // a header block at an entry one byte short
      {17, {17}, {true}},
      {18, {18}, {true}},
      {0, {1}, {false}},                       // nothing of a size-0 entry is ever read
      {17, {10, 8, 1}, {true, false, false}},  // once past the end, later reads skip too
      {17, {4, 0, 13}, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry of " << c.entrySize);
    std::string contents;
    for (uint32_t i = 0; i < c.entrySize; ++i) contents += static_cast<char>('a' + i);
    TempDir dir;
    auto archive = OpenBytes(dir, BuildArchive({{"block", contents}, {"tail", "TTTTTTTTTT"}}));
    ASSERT_NE(archive, nullptr);
    ASSERT_TRUE(archive->Find("block"));
    size_t at = 0;
    for (size_t i = 0; i < c.reads.size(); ++i) {
      const std::string got = ReadInto(*archive, c.reads[i]);
      if (c.delivered[i]) {
        EXPECT_EQ(got, contents.substr(at, c.reads[i])) << "read " << i;
        at += c.reads[i];
      } else {
        EXPECT_EQ(got, std::string(c.reads[i], '#')) << "read " << i;
      }
    }
  }
}

TEST(DataArchiveRead, HugeReadCannotWrapBackIntoTheEntry) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({{"e", "abcdef"}}));
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->Find("e"));
  EXPECT_EQ(ReadInto(*archive, 2), "ab");
  char probe = '#';
  archive->ReadBytes(&probe, UINT32_MAX);  // would wrap a 32-bit position
  archive->ReadBytes(&probe, 1);
  EXPECT_EQ(probe, '#');
  EXPECT_GT(archive->Position(), archive->End());
}

TEST(DataArchiveLine, ReadsLinesWithTheirNewlineAndStopsAtTheEntryEnd) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({{"text", "one\n\nlast"}, {"after", "NEXT\n"}}));
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->Find("text"));
  char line[kArchiveLineBufferSize];
  for (const char* expected : {"one\n", "\n", "last"}) {
    ASSERT_EQ(archive->ReadLine(line), line);
    EXPECT_STREQ(line, expected);
  }
  // The following entry's bytes are never handed out as a line.
  for (int i = 0; i < 2; ++i) {
    std::strcpy(line, "stale");
    EXPECT_EQ(archive->ReadLine(line), nullptr);
    EXPECT_STREQ(line, "");
  }
  EXPECT_EQ(archive->Position(), archive->End());
}

TEST(DataArchiveLine, LongLineIsSplitAtTheBufferSize) {
  TempDir dir;
  const std::string longLine = std::string(kArchiveLineBufferSize + 5, 'x') + "\n";
  auto archive = OpenBytes(dir, BuildArchive({{"long", longLine}}));
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->Find("long"));
  char line[kArchiveLineBufferSize];
  ASSERT_NE(archive->ReadLine(line), nullptr);
  EXPECT_EQ(std::string(line), std::string(kArchiveLineBufferSize - 1, 'x'));
  ASSERT_NE(archive->ReadLine(line), nullptr);
  EXPECT_EQ(std::string(line), "xxxxxx\n");
  EXPECT_EQ(archive->ReadLine(line), nullptr);
}

TEST(DataArchiveLine, LineAndBlockReadsShareOnePosition) {
  TempDir dir;
  auto archive = OpenBytes(dir, BuildArchive({{"mixed", "ab\ncd\nef"}}));
  ASSERT_NE(archive, nullptr);
  ASSERT_TRUE(archive->Find("mixed"));
  char line[kArchiveLineBufferSize];
  ASSERT_NE(archive->ReadLine(line), nullptr);
  EXPECT_EQ(ReadInto(*archive, 3), "cd\n");
  // A skipped block read does not move the stream: the next line starts where the block would have.
  EXPECT_EQ(ReadInto(*archive, 10), std::string(10, '#'));
  ASSERT_NE(archive->ReadLine(line), nullptr);
  EXPECT_STREQ(line, "ef");
}

// An archive opened from a file reads its entries on demand through a read-ahead window; entries
// larger than that window, read in lines and blocks of every size, must come out exactly as from
// the same bytes held in memory.
TEST(DataArchiveRead, FileAndMemoryArchivesDeliverTheSameBytes) {
  std::string big;
  for (int i = 0; big.size() < 300000; ++i)
    big += std::string(static_cast<size_t>(i % 97), 'a' + i % 26) + "\n";
  std::string binary;
  for (int i = 0; i < 200000; ++i) binary += static_cast<char>((i * 131) & 0xFF);
  const auto bytes = BuildArchive({{"first", "x\ny"}, {"big", big}, {"binary", binary}});
  TempDir dir;
  auto onDisk = OpenBytes(dir, bytes);
  ASSERT_NE(onDisk, nullptr);
  auto inMemory = DataArchive::FromBytes("memory", bytes).archive;
  ASSERT_NE(inMemory, nullptr);

  // Reads of sizes below, at and above the window, lines between them, and a skip past the end.
  const uint32_t blocks[] = {1, 4, 65535, 65536, 65537, 150000, 3, 400000};
  for (const char* name : {"big", "binary", "first", "big"}) {
    ASSERT_TRUE(onDisk->Find(name));
    ASSERT_TRUE(inMemory->Find(name));
    for (const uint32_t n : blocks) {
      EXPECT_EQ(ReadInto(*onDisk, n), ReadInto(*inMemory, n)) << name << " block " << n;
      char a[kArchiveLineBufferSize];
      char b[kArchiveLineBufferSize];
      for (int line = 0; line < 50; ++line) {
        const bool gotA = onDisk->ReadLine(a) != nullptr;
        ASSERT_EQ(gotA, inMemory->ReadLine(b) != nullptr) << name;
        EXPECT_STREQ(a, b) << name << " line " << line;
      }
      EXPECT_EQ(onDisk->Position(), inMemory->Position());
    }
  }
}

// The table was checked at open; a file cut short afterwards cannot give what it promised, and the
// read says so instead of delivering stale or partial bytes.
TEST(DataArchiveRead, FileCutShortAfterOpenEndsTheProcessWithItsMessage) {
  TempDir dir;
  const std::filesystem::path path =
      dir.Write("cut.dat", BuildArchive({{"head", "abc"}, {"tail", std::string(5000, 't')}}));
  auto archive = DataArchive::OpenPath(path.string()).archive;
  ASSERT_NE(archive, nullptr);
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
  lastMessageBox = {};

  ASSERT_TRUE(archive->Find("head"));
  EXPECT_EQ(ReadInto(*archive, 3), "abc");  // what the file still holds reads as before
  ASSERT_TRUE(archive->Find("tail"));
  std::string dest(5000, '#');
  unsigned code = 0;
  try {
    archive->ReadBytes(dest.data(), 5000);
    ADD_FAILURE() << "the read did not end the process";
  } catch (const ProcessExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 1u);
  EXPECT_EQ(lastMessageBox.calls, 1);
  EXPECT_EQ(lastMessageBox.caption, "ERROR");
  EXPECT_NE(lastMessageBox.text.find(path.string() + ": cannot read"), std::string::npos);
  EXPECT_NE(lastMessageBox.text.find("the file ended"), std::string::npos);
}

}  // namespace
