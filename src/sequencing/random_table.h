// The program-wide pseudo-random sequence: one linear congruential generator, seeded once at
// start-up, whose first 256 values fill the RandomTable; effects that draw directly continue it.
#pragma once

#include <cstdint>

constexpr uint32_t kRandomSeed = 20247483;
constexpr int kDemoRandomMax = 32767;

void SeedDemoRandom(uint32_t seed);
// 0 to 32767.
int DemoRandom();

// A copy of the sequence that runs on its own: a long run of draws can be split into parts taken
// on other threads, each part from where a single pass would have reached.
class DemoRandomStream {
 public:
  explicit DemoRandomStream(uint32_t state) : state(state) {}
  // The next value, as DemoRandom would give it.
  int Next();
  // The sequence `draws` draws further on; this one does not move.
  DemoRandomStream Ahead(uint32_t draws) const;

 private:
  uint32_t state;
};

// The sequence from where the program-wide generator stands; the generator does not move.
DemoRandomStream DemoRandomHere();
// Moves the program-wide generator on as `draws` calls of DemoRandom would.
void SkipDemoRandom(uint32_t draws);

struct RandomTable {
  int32_t values[256];
  int32_t readIndex;
};

extern RandomTable randomTable;

void FillRandomTable();
int32_t NextRandom();
