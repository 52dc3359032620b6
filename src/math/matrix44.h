// 4 x 4 matrix, stored row by row with the same column-vector convention as Matrix34; the fourth
// row gives w. Used for view-projection, where the division by w is left to the caller.
#pragma once

#include "math/matrix34.h"

// A homogeneous point (x, y, z, w) as Matrix44::TransformPoint gives it.
struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

struct Matrix44 {
  // A matrix made without values is the identity.
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  static const Matrix44 kIdentity;

  // P·A with A completed by the row (0, 0, 0, 1).
  static Matrix44 MultiplyAffine(const Matrix44& p, const Matrix34& a);

  // Row i of P with (p.x, p.y, p.z, 1) for each of the four outputs; no division.
  static Vector4 TransformPoint(const Matrix44& a, const Vector3& p) {
    const float* e = a.m;
    return {e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3],
            e[4] * p.x + e[5] * p.y + e[6] * p.z + e[7],
            e[8] * p.x + e[9] * p.y + e[10] * p.z + e[11],
            e[12] * p.x + e[13] * p.y + e[14] * p.z + e[15]};
  }
};

static_assert(sizeof(Matrix44) == 64, "Matrix44 is sixteen packed floats");

inline constexpr Matrix44 Matrix44::kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
