/*
 * Samples a pose between two neighbouring keys, rotation by Slerp and position by linear mixing: t
 * = 2.25 takes keys 2 and 3 at 0.25.
 */
#include "math/keyframe.h"

Matrix34 SampleKeyframes(const Keyframe* keys, float t) {
  const int i = static_cast<int>(t);
  const float f = t - static_cast<float>(i);
  const Keyframe& k0 = keys[i];
  const Keyframe& k1 = keys[i + 1];

  Quaternion b = k1.rotation;
  // A quaternion and its negative are the same rotation, so the flip changes only the path between
  // the keys.
  if (Quaternion::Dot(k0.rotation, b) < 0.0f) {
    b = -b;  // the shorter way round
  }
  const Quaternion q = Slerp(f, k0.rotation, b);
  const Vector3 p = k0.position * (1.0f - f) + k1.position * f;

  Matrix34 r = q.ToMatrix();
  r.m[3] = p.x;
  r.m[7] = p.y;
  r.m[11] = p.z;
  return r;
}
