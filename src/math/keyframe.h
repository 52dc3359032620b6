// Keyframed rigid motion: a rotation and a position per key, sampled at fractional key positions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "math/matrix34.h"
#include "math/quaternion.h"
#include "math/vector3.h"

struct Keyframe {
  Quaternion rotation;
  Vector3 position;
  uint32_t unused = 0;  // Keeps keys 32 bytes apart, as the scene data stores them.
};

static_assert(sizeof(Keyframe) == 32, "Keyframe is 32 bytes");
static_assert(offsetof(Keyframe, position) == 16, "the position follows the rotation");

// The transform between keys[i] and keys[i + 1], i = t truncated. Reads keys[i + 1] unchecked: the
// caller keeps 0 <= t < (number of keys - 1).
Matrix34 SampleKeyframes(const Keyframe* keys, float t);
