// Writes a SceneModel in the byte layout of "kk4.msh" (docs/scene-format.md).
#pragma once

#include <cstdint>
#include <vector>

#include "content/scene/scene_model.h"

namespace content::scene {

// A key as stored: rotation components x, y, z, w scaled by 32767, and the position as floats.
struct StoredKey {
  std::array<int16_t, 4> rotation{};
  std::array<float, 3> position{};
  bool operator==(const StoredKey&) const = default;
};
StoredKey StoreKey(const Key& key);

// A run of one stored key repeated `repeat` times.
struct KeyRun {
  uint16_t repeat = 0;
  StoredKey key;
};
// Consecutive keys that are the same once stored become one run.
std::vector<KeyRun> EncodeKeyRuns(const std::vector<Key>& keys);

// Throws std::invalid_argument for a name that does not fit its 128-byte field.
std::vector<uint8_t> EncodeScene(const SceneModel& scene);

}  // namespace content::scene
