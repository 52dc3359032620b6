#include "sequencing/random_table.h"

#include <gtest/gtest.h>

TEST(RandomTable, FirstValuesAfterSeedingAreFixed) {
  FillRandomTable();
  // The generator's own sequence from the fixed seed: the same on every machine.
  const int32_t expected[] = {26742, 2844, 7516, 11701, 17994, 735};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(randomTable.values[i], expected[i]) << "entry " << i;
  }
  EXPECT_EQ(randomTable.values[255], 7264);
}

TEST(RandomTable, CyclesAfter256Draws) {
  FillRandomTable();
  const int32_t first = NextRandom();
  for (int i = 1; i < 256; ++i) NextRandom();
  EXPECT_EQ(NextRandom(), first);  // the 257th draw repeats the first
  EXPECT_EQ(randomTable.readIndex, 1);
}

TEST(RandomTable, DirectDrawsContinueTheTableSequence) {
  FillRandomTable();
  // The 257th value of the generator follows the table.
  SeedDemoRandom(kRandomSeed);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(DemoRandom(), randomTable.values[i]);
  FillRandomTable();
  const int next = DemoRandom();
  SeedDemoRandom(kRandomSeed);
  for (int i = 0; i < 256; ++i) DemoRandom();
  EXPECT_EQ(DemoRandom(), next);
  EXPECT_GE(next, 0);
  EXPECT_LE(next, kDemoRandomMax);
}

TEST(RandomTable, StreamsAheadAndSkipsMatchDrawingOneByOne) {
  for (const uint32_t draws : {0u, 1u, 2u, 5u, 256u, 57600u, 1000003u}) {
    SCOPED_TRACE(draws);
    SeedDemoRandom(kRandomSeed);
    for (uint32_t i = 0; i < draws; ++i) DemoRandom();
    int expected[3];
    for (int& value : expected) value = DemoRandom();

    SeedDemoRandom(kRandomSeed);
    const DemoRandomStream here = DemoRandomHere();
    DemoRandomStream ahead = here.Ahead(draws);
    for (const int value : expected) EXPECT_EQ(ahead.Next(), value);
    // Neither the copy it was taken from nor the generator moved.
    DemoRandomStream again = here;
    const int first = again.Next();
    EXPECT_EQ(DemoRandom(), first);
    SeedDemoRandom(kRandomSeed);
    SkipDemoRandom(draws);
    for (const int value : expected) EXPECT_EQ(DemoRandom(), value);
  }
}
