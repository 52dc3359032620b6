// The content builder's archive writer: layout, determinism and the names it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "archive_fixture.h"
#include "content/archive_writer.h"

namespace {

using testing::HasSubstr;

// The top byte is widened to unsigned before the shift; as a plain int, a value of 128 or more
// would be shifted into the sign bit.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
         static_cast<uint32_t>(bytes.at(at + 3)) << 24;
}

// With two records the data starts at 4 + 2 * 38 = 80. "ZZZ" takes 80 to 83, so "A" sits at 83 and
// the file is 84 bytes long. The names are out of alphabetical order on purpose of the check:
// sorting them would change the result.
TEST(ArchiveWriter, LaysOutCountTableThenDataInInsertionOrder) {
  ArchiveWriter writer;
  writer.Add("zeta.tga", Bytes("ZZZ"));
  writer.Add("alpha.pcx", Bytes("A"));
  const std::vector<uint8_t> bytes = writer.Build();
  ASSERT_EQ(bytes.size(), 4u + 2 * 38 + 4);
  EXPECT_EQ(U32At(bytes, 0), 2u);
  const std::string name0(bytes.begin() + 4, bytes.begin() + 4 + 30);
  EXPECT_EQ(name0, std::string("zeta.tga") + std::string(22, '\0'));
  EXPECT_EQ(U32At(bytes, 34), 80u);
  EXPECT_EQ(U32At(bytes, 38), 3u);
  EXPECT_EQ(U32At(bytes, 42 + 30), 83u);
  EXPECT_EQ(U32At(bytes, 42 + 34), 1u);
  EXPECT_EQ(std::string(bytes.begin() + 80, bytes.end()), "ZZZA");
}

// Each call uses a fresh writer, so equal bytes cannot come from shared state. The entries cover a
// full-width name, no data and a longer block. An archive without entries is just its zero count.
TEST(ArchiveWriter, SameEntriesGiveSameBytes) {
  auto build = [] {
    ArchiveWriter writer;
    writer.Add("abcdefghijklmnopqrstuvwxyz0123", Bytes("thirty"));
    writer.Add("empty", {});
    writer.Add("pp.dat", std::vector<uint8_t>(1000, 0x5A));
    return writer.Build();
  };
  EXPECT_EQ(build(), build());
  EXPECT_EQ(ArchiveWriter().Build(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(ArchiveWriter, BuiltArchiveReadsBackThroughTheReader) {
  ArchiveWriter writer;
  // Thirty characters fill the name field and leave no terminator, so the reader must stop at the
  // field's width.
  const std::string name30 = "abcdefghijklmnopqrstuvwxyz0123";
  writer.Add(name30, Bytes("full name"));
  writer.Add("parchivo.txt", Bytes("line\n"));
  TempDir dir;
  auto archive = OpenBytes(dir, writer.Build());
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(DataArchive::EntryName(archive->Entry(0)), name30);
  ASSERT_TRUE(archive->Find(name30.c_str()));
  // The '#' filling would show if the read were skipped.
  std::string got(9, '#');
  archive->ReadBytes(got.data(), 9);
  EXPECT_EQ(got, "full name");
  ASSERT_TRUE(archive->Find("parchivo.txt"));
  char line[kArchiveLineBufferSize];
  ASSERT_NE(archive->ReadLine(line), nullptr);
  EXPECT_STREQ(line, "line\n");
}

TEST(ArchiveWriter, RefusesNamesTheTableCannotHold) {
  struct Case {
    std::string name;
    std::string expected;
  };
  // The first name is one byte over the limit of 30. The NUL case gives its length of 10
  // explicitly, because a plain literal would end at "nul".
  const Case cases[] = {
      {"abcdefghijklmnopqrstuvwxyz01234", "\"abcdefghijklmnopqrstuvwxyz01234\" is 31 bytes"},
      {"", "empty"},
      {std::string("nul\0inside", 10), "\"nul\\0inside\" holds a NUL byte"},
      {"taken.tga", "\"taken.tga\" is added twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ArchiveWriter writer;
    // This entry makes the last case a duplicate, and it is the one entry still counted after each
    // refusal.
    writer.Add("taken.tga", Bytes("1"));
    try {
      writer.Add(c.name, Bytes("2"));
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.expected));
    }
    // A refused entry leaves the archive as it was.
    EXPECT_EQ(U32At(writer.Build(), 0), 1u);
  }
}

}  // namespace
