#include "sequencing/random_table.h"

RandomTable randomTable;

namespace {
// Only the main thread draws random numbers (effects' Init and Tick).
uint32_t generatorState = 1;

constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

// The state `draws` steps on from `state`: n steps of x * a + c are x * a^n + c * (a^(n-1) + ...
// + 1), built from the steps' binary powers, all modulo 2^32.
uint32_t StepsAhead(uint32_t state, uint32_t draws) {
  uint32_t multiplier = 1;
  uint32_t increment = 0;
  uint32_t powerMultiplier = kMultiplier;  // 2^k steps at a time
  uint32_t powerIncrement = kIncrement;
  for (; draws != 0; draws >>= 1) {
    if ((draws & 1) != 0) {
      multiplier *= powerMultiplier;
      increment = increment * powerMultiplier + powerIncrement;
    }
    powerIncrement *= powerMultiplier + 1;
    powerMultiplier *= powerMultiplier;
  }
  return state * multiplier + increment;
}

}  // namespace

void SeedDemoRandom(uint32_t seed) { generatorState = seed; }

int DemoRandom() {
  generatorState = generatorState * kMultiplier + kIncrement;
  return static_cast<int>((generatorState >> 16) & 0x7FFF);
}

int DemoRandomStream::Next() {
  state = state * kMultiplier + kIncrement;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

DemoRandomStream DemoRandomStream::Ahead(uint32_t draws) const {
  return DemoRandomStream(StepsAhead(state, draws));
}

DemoRandomStream DemoRandomHere() { return DemoRandomStream(generatorState); }

void SkipDemoRandom(uint32_t draws) { generatorState = StepsAhead(generatorState, draws); }

void FillRandomTable() {
  SeedDemoRandom(kRandomSeed);
  for (int32_t& value : randomTable.values) value = DemoRandom();
  randomTable.readIndex = 0;
}

int32_t NextRandom() {
  if (randomTable.readIndex > 255) randomTable.readIndex = 0;
  return randomTable.values[randomTable.readIndex++];
}
