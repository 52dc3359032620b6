// Small double-precision vector and rotation helpers for building and lighting the scene.
#pragma once

#include <cmath>

namespace content::scene {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(double s, Vec3 a) { return a * s; }
// Multiplies component by component; it is neither the dot nor the cross product.
inline Vec3 Mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline double Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Right-handed: x cross y gives z. Swapping the arguments flips the sign, which is what winding
// tests rely on.
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A vector shorter than 1e-12 becomes zero instead of being divided by almost nothing, so the
// result is not always of unit length.
inline Vec3 Normalized(Vec3 a) {
  const double l = Length(a);
  return l < 1e-12 ? Vec3{} : a * (1.0 / l);
}
// t is not clamped; values outside 0..1 extrapolate.
inline Vec3 Lerp(Vec3 a, Vec3 b, double t) { return a + (b - a) * t; }

// Rotation quaternion, scalar first.
struct Quat {
  double w = 1, x = 0, y = 0, z = 0;
};

// Rows of a 3 x 3 rotation.
struct Mat3 {
  Vec3 r0{1, 0, 0}, r1{0, 1, 0}, r2{0, 0, 1};
};

inline Vec3 Apply(const Mat3& m, Vec3 v) { return {Dot(m.r0, v), Dot(m.r1, v), Dot(m.r2, v)}; }
// Takes columns but stores rows, so the components are transposed on the way in.
inline Mat3 FromColumns(Vec3 c0, Vec3 c1, Vec3 c2) {
  return {{c0.x, c1.x, c2.x}, {c0.y, c1.y, c2.y}, {c0.z, c1.z, c2.z}};
}
// Transforms each column of b by a, so the product applies b first and then a.
inline Mat3 Multiply(const Mat3& a, const Mat3& b) {
  const Vec3 c0 = Apply(a, {b.r0.x, b.r1.x, b.r2.x});
  const Vec3 c1 = Apply(a, {b.r0.y, b.r1.y, b.r2.y});
  const Vec3 c2 = Apply(a, {b.r0.z, b.r1.z, b.r2.z});
  return FromColumns(c0, c1, c2);
}
// The angle is in radians, and a quarter turn about z takes x to y. The axis need not be of unit
// length but must not be zero, since that would leave a plain scaling by cos(angle).
inline Mat3 RotationAbout(Vec3 axis, double angle) {
  const Vec3 a = Normalized(axis);
  const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  return {{c + a.x * a.x * k, a.x * a.y * k - a.z * s, a.x * a.z * k + a.y * s},
          {a.y * a.x * k + a.z * s, c + a.y * a.y * k, a.y * a.z * k - a.x * s},
          {a.z * a.x * k - a.y * s, a.z * a.y * k + a.x * s, c + a.z * a.z * k}};
}

// The unit quaternion of a rotation matrix (the same matrix the demo rebuilds from it).
inline Quat ToQuat(const Mat3& m) {
  // For a rotation the trace equals 4w² - 1, so a positive trace means w is large enough to divide
  // by.
  const double trace = m.r0.x + m.r1.y + m.r2.z;
  Quat q;
  if (trace > 0) {
    // s is 4w here. The identity has trace 3, so s = 4 and w = 1.
    const double s = std::sqrt(trace + 1.0) * 2;
    q = {0.25 * s, (m.r2.y - m.r1.z) / s, (m.r0.z - m.r2.x) / s, (m.r1.x - m.r0.y) / s};
  } else if (m.r0.x > m.r1.y && m.r0.x > m.r2.z) {
    // With w small, the largest diagonal element picks the component to divide by, keeping s well
    // away from zero. A half turn about x has diagonal (1, -1, -1), so s = 4, x = 1 and w = 0.
    const double s = std::sqrt(1.0 + m.r0.x - m.r1.y - m.r2.z) * 2;
    q = {(m.r2.y - m.r1.z) / s, 0.25 * s, (m.r0.y + m.r1.x) / s, (m.r0.z + m.r2.x) / s};
  } else if (m.r1.y > m.r2.z) {
    const double s = std::sqrt(1.0 + m.r1.y - m.r0.x - m.r2.z) * 2;
    q = {(m.r0.z - m.r2.x) / s, (m.r0.y + m.r1.x) / s, 0.25 * s, (m.r1.z + m.r2.y) / s};
  } else {
    const double s = std::sqrt(1.0 + m.r2.z - m.r0.x - m.r1.y) * 2;
    q = {(m.r1.x - m.r0.y) / s, (m.r0.z + m.r2.x) / s, (m.r1.z + m.r2.y) / s, 0.25 * s};
  }
  // Takes out rounding drift in the matrix. The sign is left alone, as q and -q are the same
  // rotation.
  const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / n, q.x / n, q.y / n, q.z / n};
}

// Expects a unit quaternion; with another length the result is not a rotation.
inline Mat3 ToMatrix(const Quat& q) {
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  return {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
}

}  // namespace content::scene
