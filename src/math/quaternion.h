// Rotation quaternion, scalar first (w, x, y, z), with spherical interpolation.
#pragma once

#include <cstddef>

#include "math/matrix34.h"

struct Quaternion {
  float w = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float wValue, float xValue, float yValue, float zValue)
      : w(wValue), x(xValue), y(yValue), z(zValue) {}

  static float Dot(const Quaternion& a, const Quaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  }
  Matrix34 ToMatrix() const { return Matrix34::FromQuaternion(w, x, y, z); }
};

static_assert(sizeof(Quaternion) == 16, "Quaternion is four packed floats");
static_assert(offsetof(Quaternion, w) == 0, "the scalar comes first");

inline Quaternion operator+(const Quaternion& a, const Quaternion& b) {
  return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Quaternion operator*(const Quaternion& a, float s) {
  return {a.w * s, a.x * s, a.y * s, a.z * s};
}
inline Quaternion operator-(const Quaternion& a) { return {-a.w, -a.x, -a.y, -a.z}; }

// Spherical interpolation from a (t = 0) to b (t = 1). Does not flip signs: the caller picks the
// shorter arc. When the two are almost parallel the result is a itself.
Quaternion Slerp(float t, const Quaternion& a, const Quaternion& b);
