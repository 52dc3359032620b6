// Three-component single-precision vector used by every effect for positions, normals and forces.
#pragma once

#include <cmath>

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float xValue, float yValue, float zValue) : x(xValue), y(yValue), z(zValue) {}

  Vector3 Set(float xValue, float yValue, float zValue) {
    x = xValue;
    y = yValue;
    z = zValue;
    return *this;
  }

  Vector3 operator+=(const Vector3& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  Vector3 operator-=(const Vector3& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  Vector3 operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  // One reciprocal and three products, as the inner loops expect.
  Vector3 operator/=(float s) {
    const float inv = 1.0f / s;
    x *= inv;
    y *= inv;
    z *= inv;
    return *this;
  }

  static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }

  float LengthSquared() const { return x * x + y * y + z * z; }
  // The exact root; the inner loops use FastSqrt instead.
  float Length() const { return std::sqrt(LengthSquared()); }

  // Vectors shorter than this become the zero vector rather than blowing up.
  static constexpr float kNormalizeMinLength = 1e-6f;

  Vector3 Normalize() {
    const float length = Length();
    if (length < kNormalizeMinLength) {
      return Set(0.0f, 0.0f, 0.0f);
    }
    return *this *= 1.0f / length;
  }
  Vector3 Normalized() const {
    Vector3 copy = *this;
    return copy.Normalize();
  }
};

static_assert(sizeof(Vector3) == 12, "Vector3 is three packed floats");

inline Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
inline Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
inline Vector3 operator*(Vector3 a, float s) { return a *= s; }
inline Vector3 operator*(float s, Vector3 a) { return a *= s; }
inline Vector3 operator/(Vector3 a, float s) { return a /= s; }
inline Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
