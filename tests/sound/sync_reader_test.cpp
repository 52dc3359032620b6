/*
 * Checks the reader that extracts sync commands from XM files, using a small generated module. The
 * first tests fix what a good file yields, as a timed list and as a table by pattern and row. The
 * others cut, corrupt or randomly change the same bytes and expect either a usable table or a
 * failure with an error text. Those damaged inputs go through ReadExact, whose exact-sized copy
 * lets a memory checker notice an overrun.
 */
#include "platform/sound/sync_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "sound/test_modules.h"

namespace {

using platform::sound::ListSyncCommands;
using platform::sound::ReadXmSyncTable;
using platform::sound::SyncCommand;
using platform::sound::XmSyncTable;
using soundtest::MakeTestXm;

// Each entry is pattern, row, channel, command. The first two share a row and are given with
// channel 3 before 2, so a reader that kept this order would fail.
const std::vector<soundtest::PlacedSync> kPlaced = {
    {0, 0, 3, 0}, {0, 0, 2, 32}, {0, 15, 0, 39}, {1, 8, 1, 200}};

// Reads from a heap block of exactly `size` bytes, so AddressSanitizer sees any read past it.
bool ReadExact(const std::vector<uint8_t>& bytes, size_t size, XmSyncTable* table,
               std::string* error) {
  // A size of zero still gets a one-byte block, so the reader is handed a real pointer with length
  // 0. The size must not exceed bytes.size(), or the copy itself would overrun.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) std::memcpy(copy.get(), bytes.data(), size);
  return ReadXmSyncTable(copy.get(), size, table, error);
}

// XM stores its 16-bit fields low byte first. Both at and at + 1 must lie inside the buffer.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(SyncReader, ListsEveryCommandInSongOrderWithItsTime) {
  std::string error;
  const std::vector<SyncCommand> list = ListSyncCommands(MakeTestXm(kPlaced), &error);
  ASSERT_TRUE(error.empty()) << error;
  struct Expected {
    uint32_t order, row, pattern, channel, command;
  };
  // Pattern 0 plays at orders 0 and 2; on one row, channel order decides.
  const Expected expected[] = {{0, 0, 0, 2, 32},  {0, 0, 0, 3, 0},  {0, 15, 0, 0, 39},
                               {1, 8, 1, 1, 200}, {2, 0, 0, 2, 32}, {2, 0, 0, 3, 0},
                               {2, 15, 0, 0, 39}};
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].order, expected[i].order);
    EXPECT_EQ(list[i].row, expected[i].row);
    EXPECT_EQ(list[i].pattern, expected[i].pattern);
    EXPECT_EQ(list[i].channel, expected[i].channel);
    EXPECT_EQ(list[i].command, expected[i].command);
    // Every order counts as kTestRows rows, so order 2, row 15 is expected at 2 * kTestRows + 15
    // rows.
    const double rowsFromStart = expected[i].order * soundtest::kTestRows + expected[i].row;
    EXPECT_NEAR(list[i].timeMs, rowsFromStart * soundtest::kTestRowMs, 1.0);
  }
}

TEST(SyncReader, TableAnswersByPatternAndRow) {
  XmSyncTable table;
  std::string error;
  const auto bytes = MakeTestXm(kPlaced);
  ASSERT_TRUE(ReadXmSyncTable(bytes.data(), bytes.size(), &table, &error)) << error;
  EXPECT_EQ(table.orders, (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_EQ(table.channels, soundtest::kTestChannels);
  ASSERT_NE(table.At(1, 8), nullptr);
  EXPECT_EQ(table.At(1, 8)->at(0).command, 200);
  EXPECT_EQ(table.At(0, 2), nullptr);  // a volume slide is not a sync command
  // A row past the end, an unknown pattern and a negative pattern all answer null, like a row with
  // no command.
  EXPECT_EQ(table.At(1, 99), nullptr);
  EXPECT_EQ(table.At(7, 0), nullptr);
  EXPECT_EQ(table.At(-1, 0), nullptr);
}

TEST(SyncReader, EveryTruncationInsideThePatternsIsRejected) {
  const auto bytes = MakeTestXm(kPlaced);
  XmSyncTable full;
  std::string error;
  ASSERT_TRUE(ReadXmSyncTable(bytes.data(), bytes.size(), &full, &error));
  // Find where the pattern data ends: the shortest prefix that still reads in full.
  size_t patternsEnd = bytes.size();
  for (size_t size = 0; size <= bytes.size(); ++size) {
    XmSyncTable table;
    error.clear();
    const bool ok = ReadExact(bytes, size, &table, &error);
    if (ok) {
      // Sizes grow from zero, so the first success sets this for good. Any later failure then
      // breaks the check in the else branch.
      patternsEnd = std::min(patternsEnd, size);
      // A prefix may not read successfully with only part of the commands.
      EXPECT_EQ(table.patterns, full.patterns) << size;
    } else {
      EXPECT_FALSE(error.empty()) << size;
      EXPECT_LT(size, patternsEnd) << "a longer prefix failed after a shorter one read";
    }
  }
  // 336 is the 60-byte start of an XM header plus 276 bytes of counts and order table; pattern 0
  // begins there.
  EXPECT_GT(patternsEnd, 336u);  // the header and order table alone are not enough
  // What follows the patterns is not needed by the reader.
  EXPECT_LT(patternsEnd, bytes.size());
}

TEST(SyncReader, HeaderCountsThatLieAreCaught) {
  struct Case {
    const char* name;
    void (*corrupt)(std::vector<uint8_t>&);
    const char* field;
  };
  // Offset 62 is the third byte of the header size, so 0x7F adds over 8 million. Offsets 68 and 70
  // are the channel and pattern counts. From 336, pattern 0 has its header length in four bytes,
  // then the row count at 5 and packed size at 7; 0x40 in byte 3 claims over a gigabyte.
  const Case cases[] = {
      {"signature", [](std::vector<uint8_t>& b) { b[3] = 'x'; }, "signature"},
      {"header size beyond file", [](std::vector<uint8_t>& b) { b[62] = 0x7F; }, "header size"},
      {"no channels", [](std::vector<uint8_t>& b) { PutU16(b, 68, 0); }, "channel count"},
      {"many patterns", [](std::vector<uint8_t>& b) { PutU16(b, 70, 200); }, "pattern "},
      {"zero rows", [](std::vector<uint8_t>& b) { PutU16(b, 336 + 5, 0); }, "row count"},
      {"packed size beyond file", [](std::vector<uint8_t>& b) { PutU16(b, 336 + 7, 0xFFFF); },
       "note data"},
      {"pattern header length huge", [](std::vector<uint8_t>& b) { b[336 + 3] = 0x40; },
       "pattern 0 header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = MakeTestXm(kPlaced);
    c.corrupt(bytes);
    XmSyncTable table;
    std::string error;
    EXPECT_FALSE(ReadExact(bytes, bytes.size(), &table, &error));
    // The error has to name the bad field and an offset, not merely report failure.
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
    EXPECT_NE(error.find("offset"), std::string::npos) << error;
    EXPECT_TRUE(ListSyncCommands(bytes, &error).empty());
  }
}

TEST(SyncReader, MutatedFilesNeverReadOutsideTheBuffer) {
  const auto original = MakeTestXm(kPlaced);
  // A fixed seed gives the same 3000 files on every run, so a failure can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat in short cycles, so they are dropped before the
    // callers take remainders.
    return seed >> 8;
  };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    auto bytes = original;
    const int flips = 1 + static_cast<int>(next() % 6);
    for (int i = 0; i < flips; ++i) {
      // Mostly the header and pattern area, where the reader looks.
      const size_t at = next() % std::min<size_t>(bytes.size(), 700);
      bytes[at] = static_cast<uint8_t>(next());
    }
    // About one round in four is also cut short, always to less than the full length.
    const size_t size = next() % 4 == 0 ? next() % bytes.size() : bytes.size();
    XmSyncTable table;
    std::string error;
    if (ReadExact(bytes, size, &table, &error)) {
      ++accepted;
      for (const auto& rows : table.patterns) {
        for (const auto& row : rows) {
          // Whatever the damage, an accepted table must be consistent: no command may name a
          // channel beyond its own count.
          for (const auto& sync : row) EXPECT_LT(sync.channel, table.channels);
        }
      }
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  EXPECT_GT(accepted, 0);  // mutations of note bytes alone keep the file readable
}

}  // namespace
