/*
 * Turns two angles and a radius into an eye point, three axes and the view matrix. The axes are
 * normalised through the lookup tables, so InitMathTables must run before Update.
 */
#include <cmath>

#include "effects/sky/sky_parameters.h"
#include "math/degrees.h"
#include "math/fast_sqrt.h"

namespace {

Vector3 NormalizedFast(const Vector3& v) { return v * FastInvSqrt(v.LengthSquared()); }

Vector3 OnSphere(float radius, float azimuthDegrees, float polarDegrees) {
  const float a = azimuthDegrees * kDegreesToRadians;
  const float b = polarDegrees * kDegreesToRadians;
  return Vector3{std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)} * radius;
}

}  // namespace

void OrbitCamera::Update() {
  eye = OnSphere(radius, azimuth, polar);
  // With the target at the origin, this hint and the view direction have a cosine of at most 0.5
  // in size, so their cross product cannot vanish.
  upHint = OnSphere(radius, azimuth + 90.0f, polar + 90.0f);
  forward = NormalizedFast(target - eye);
  upHint = NormalizedFast(upHint);
  right = NormalizedFast(Vector3::Cross(forward, upHint));
  up = Vector3::Cross(forward, right);
  // The rigid inverse of the frame (right, up, forward) placed at -eye.
  const Vector3* axes[3] = {&right, &up, &forward};
  for (int row = 0; row < 3; ++row) {
    const Vector3& axis = *axes[row];
    transform.m[4 * row] = axis.x;
    transform.m[4 * row + 1] = axis.y;
    transform.m[4 * row + 2] = axis.z;
    transform.m[4 * row + 3] = Vector3::Dot(axis, eye);
  }
  // Widened only after the transform has taken the unit-length axis.
  right *= 1.33f;
}
