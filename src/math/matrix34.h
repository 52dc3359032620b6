// 3 x 4 affine matrix, stored row by row; vectors are columns, so a point p maps to R p + t.
// Elements 0-2, 4-6 and 8-10 are the rotation part R, elements 3, 7 and 11 the translation t;
// the implied fourth row is (0, 0, 0, 1).
#pragma once

#include "math/vector3.h"

struct Matrix34 {
  // A matrix made without values is the identity.
  float m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

  static const Matrix34 kIdentity;

  // A·B: B applies first, then A.
  static Matrix34 Multiply(const Matrix34& a, const Matrix34& b);
  // Transposes the rotation; only correct when a's rotation part is a pure rotation.
  static Matrix34 InverseRigid(const Matrix34& a);

  static Matrix34 Translation(float x, float y, float z);
  static Matrix34 RotationX(float angle);
  static Matrix34 RotationZ(float angle);
  // Rotation by angle (radians) about the axis (x, y, z), which need not be unit length.
  static Matrix34 AxisAngle(float angle, float x, float y, float z);
  static Matrix34 AxisAngle(float angle, const Vector3& axis) {
    return AxisAngle(angle, axis.x, axis.y, axis.z);
  }
  // The rotation of the quaternion (w, x, y, z), taken as unit length; translation zero.
  static Matrix34 FromQuaternion(float w, float x, float y, float z);

  static Vector3 TransformPoint(const Matrix34& a, const Vector3& p) {
    const float* e = a.m;
    return {e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3],
            e[4] * p.x + e[5] * p.y + e[6] * p.z + e[7],
            e[8] * p.x + e[9] * p.y + e[10] * p.z + e[11]};
  }
  static Vector3 TransformVector(const Matrix34& a, const Vector3& v) {
    const float* e = a.m;
    return {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[4] * v.x + e[5] * v.y + e[6] * v.z,
            e[8] * v.x + e[9] * v.y + e[10] * v.z};
  }
};

static_assert(sizeof(Matrix34) == 48, "Matrix34 is twelve packed floats");

inline constexpr Matrix34 Matrix34::kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
