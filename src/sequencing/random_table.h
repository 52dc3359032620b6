// The program-wide pseudo-random sequence: one linear congruential generator, seeded once at
// start-up, whose first 256 values fill the RandomTable; effects that draw directly continue it.
#pragma once

#include <cstdint>

constexpr uint32_t kRandomSeed = 20247483;
constexpr int kDemoRandomMax = 32767;

void SeedDemoRandom(uint32_t seed);
// 0 to 32767.
int DemoRandom();

struct RandomTable {
  int32_t values[256];
  int32_t readIndex;
};

extern RandomTable randomTable;

void FillRandomTable();
int32_t NextRandom();
