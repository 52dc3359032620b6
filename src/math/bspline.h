// Uniform cubic B-spline through four control values, one coordinate at a time, for camera and
// object paths.
#pragma once

inline float CubicBSpline(float p0, float p1, float p2, float p3, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float u = 1.0f - t;
  return (u * u * u * p0 + (3.0f * t3 - 6.0f * t2 + 4.0f) * p1 +
          (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * p2 + t3 * p3) /
         6.0f;
}
