/*
 * Combines, inverts and builds affine transforms in Matrix34's row-by-row layout. The builders
 * start from the identity and overwrite only what differs, so rotations carry no translation;
 * AxisAngle goes through a unit quaternion.
 */
#include "math/matrix34.h"

#include <cmath>

Matrix34 Matrix34::Multiply(const Matrix34& a, const Matrix34& b) {
  Matrix34 r;
  for (int row = 0; row < 3; ++row) {
    const float* ar = a.m + 4 * row;
    for (int col = 0; col < 4; ++col) {
      r.m[4 * row + col] = ar[0] * b.m[col] + ar[1] * b.m[4 + col] + ar[2] * b.m[8 + col];
    }
    // b's implied fourth row is (0, 0, 0, 1), so a's translation enters only this column.
    r.m[4 * row + 3] += ar[3];
  }
  return r;
}

Matrix34 Matrix34::InverseRigid(const Matrix34& a) {
  const float* e = a.m;
  Matrix34 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      r.m[4 * row + col] = e[4 * col + row];
    }
    // The inverse shift is the old one turned by the transposed rotation and negated: a pure
    // translation (1, 2, 3) gives (-1, -2, -3).
    r.m[4 * row + 3] = -(e[row] * e[3] + e[4 + row] * e[7] + e[8 + row] * e[11]);
  }
  return r;
}

Matrix34 Matrix34::Translation(float x, float y, float z) {
  Matrix34 r = kIdentity;
  r.m[3] = x;
  r.m[7] = y;
  r.m[11] = z;
  return r;
}

Matrix34 Matrix34::RotationX(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Matrix34 r = kIdentity;
  r.m[5] = c;
  r.m[6] = -s;
  r.m[9] = s;
  r.m[10] = c;
  return r;
}

Matrix34 Matrix34::RotationZ(float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  Matrix34 r = kIdentity;
  r.m[0] = c;
  r.m[1] = -s;
  r.m[4] = s;
  r.m[5] = c;
  return r;
}

Matrix34 Matrix34::AxisAngle(float angle, float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero-length axis names no rotation; dividing by it would fill the matrix with NaNs.
  if (!(length > 0.0f)) {
    return kIdentity;
  }
  const float h = angle * 0.5f;
  // Dividing by the length here makes the quaternion unit length. For 90 degrees about (0, 0, 2),
  // s is 0.354 and both w and z come to 0.707, the same turn as RotationZ.
  const float s = std::sin(h) / length;
  return FromQuaternion(std::cos(h), x * s, y * s, z * s);
}

Matrix34 Matrix34::FromQuaternion(float w, float x, float y, float z) {
  Matrix34 r = kIdentity;
  r.m[0] = 1.0f - 2.0f * (y * y + z * z);
  r.m[1] = 2.0f * (x * y - w * z);
  r.m[2] = 2.0f * (x * z + w * y);
  r.m[4] = 2.0f * (x * y + w * z);
  r.m[5] = 1.0f - 2.0f * (x * x + z * z);
  r.m[6] = 2.0f * (y * z - w * x);
  r.m[8] = 2.0f * (x * z - w * y);
  r.m[9] = 2.0f * (y * z + w * x);
  r.m[10] = 1.0f - 2.0f * (x * x + y * y);
  return r;
}
