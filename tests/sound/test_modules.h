// Small XM modules made with our writer, for the sound tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

struct PlacedSync {
  int pattern;
  int row;
  int channel;
  uint8_t command;
};

constexpr int kTestRows = 16;
constexpr int kTestChannels = 4;
constexpr double kTestRowMs = 120.0;  // speed 6 at 125 BPM

// Two 16-row patterns played in the orders {0, 1, 0}, a looped sine tone note on every 4th row,
// and the given sync commands (or none when withSyncs is false, for comparing renders).
std::vector<uint8_t> MakeTestXm(const std::vector<PlacedSync>& syncs, bool withSyncs = true);

// Writes the bytes to a file of the running test's own in a temporary folder of the process's
// own; returns its path.
std::string WriteTestFile(const std::string& name, const std::vector<uint8_t>& bytes);

}  // namespace soundtest
