#include "math/quaternion.h"

#include <cmath>

namespace {
// Below this sine of the angle between them the two are treated as the same rotation.
constexpr float kSlerpMinSine = 0.001f;
}  // namespace

Quaternion Slerp(float t, const Quaternion& a, const Quaternion& b) {
  const float d = Quaternion::Dot(a, b);
  const float s = std::sqrt(std::fabs(1.0f - d * d));
  if (s < kSlerpMinSine) {
    return a;
  }
  const float theta = std::atan2(s, d);
  return a * (std::sin((1.0f - t) * theta) / s) + b * (std::sin(t * theta) / s);
}
