#include "sequencing/random_table.h"

RandomTable randomTable;

namespace {
// Only the main thread draws random numbers (effects' Init and Tick).
uint32_t generatorState = 1;
}  // namespace

void SeedDemoRandom(uint32_t seed) { generatorState = seed; }

int DemoRandom() {
  generatorState = generatorState * 214013u + 2531011u;
  return static_cast<int>((generatorState >> 16) & 0x7FFF);
}

void FillRandomTable() {
  SeedDemoRandom(kRandomSeed);
  for (int32_t& value : randomTable.values) value = DemoRandom();
  randomTable.readIndex = 0;
}

int32_t NextRandom() {
  if (randomTable.readIndex > 255) randomTable.readIndex = 0;
  return randomTable.values[randomTable.readIndex++];
}
