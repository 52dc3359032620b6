/*
 * Builds a table of unit rays once per width scale, then on each cast turns them by the yaw, meets
 * them with the cylinder and converts the hit point into texture coordinates and light terms. The
 * constructors fill the table, so a cast is valid straight away.
 */
#include "effects/blobs/tunnel_caster.h"

#include <algorithm>
#include <cmath>

namespace {

// 1/pi with pi taken as 3.1416: maps atan2 onto -1..1.
constexpr float kInvPi = 0.31830915262212256f;
constexpr float kRayDepth = 500.0f;
constexpr int kGridCentre = TunnelCaster::kGridSize / 2;

}  // namespace

TunnelCaster::TunnelCaster() { SetWidthScale(1.0f); }

void TunnelCaster::SetWidthScale(float scale) {
  for (int r = 0; r < kGridSize; ++r) {
    for (int c = 0; c < kGridSize; ++c) {
      // Offsets run from -16 to 15, so at scale 1 the view reaches only about 1.8 degrees from the
      // centre.
      Vector3 ray(static_cast<float>(c - kGridCentre) * scale, static_cast<float>(kGridCentre - r),
                  kRayDepth);
      rays[r * kGridSize + c] = ray / ray.Length();
    }
  }
}

TunnelCaster::TunnelCaster(TunnelMotion& motion) : TunnelCaster() { shared = &motion; }

void TunnelCaster::CastAll() {
  const TunnelMotion& motion = Motion();
  const float yaw = motion.yawDegrees * kYawToRadians;
  const float s = std::sin(yaw);
  const float c = std::cos(yaw);
  for (int i = 0; i < kSampleCount; ++i) {
    const Vector3& ray = rays[i];
    dir.x = ray.z * s + ray.x * c;
    dir.y = ray.y;
    dir.z = ray.z * c - ray.x * s;
    CastTube(i, motion.phase, motion.uOffset, 0.0f);
  }
}

void TunnelCaster::CastTube(int index, float phaseValue, float uOffsetValue, float vOffsetValue) {
  // The quadratic in t leaves z out, since the tube has no ends. With the eye inside, c is
  // negative and the roots have opposite signs, so t1 is the hit ahead.
  const float a = dir.x * dir.x + dir.y * dir.y;
  const float b = 2.0f * (origin.x * dir.x + origin.y * dir.y);
  const float c = origin.x * origin.x + origin.y * origin.y - radius * radius;
  const float disc = b * b - 4.0f * a * c;
  TunnelSample& sample = samples[index];
  // A ray along the axis (a = 0, and then b = 0 too) lands here as well: it never meets the wall.
  if (disc <= 0.0f) {
    sample = {0.0f, 0.0f, 1.0f, 1.0f};
    return;
  }
  const float root = std::sqrt(disc);
  const float t1 = (root - b) / (2.0f * a);
  const float t2 = (-b - root) / (2.0f * a);
  if (t1 < 0.0f) return;
  const float t = t2 >= 0.0f ? t2 : t1;
  const Vector3 p = origin + dir * t;

  // One turn maps to 0..1, a hit at (0, radius) giving 0.75; the jump from 1 to 0 lies on the
  // negative x side.
  const float angle = (std::atan2(p.y, p.x) * kInvPi + 1.0f) * 0.5f;
  sample.u =
      uOffsetValue +
      wobble * std::sin((phaseValue + p.x) * 360.0f * (1.0f / 256.0f)) * 50.0f * (1.0f / 256.0f) +
      std::fabs(p.z) * 0.5f * (1.0f / 256.0f);
  sample.v = p.z * 0.003f * twist + angle + vOffsetValue;

  // Glow is left unclamped: zero 100 units from the glow point, 1 at 300.
  const float d1 = (p - glowPoint).Length() - 100.0f;
  const float s1 = std::clamp(d1 * 0.002f - 1.4f, 0.0f, 1.0f);
  sample.glow = d1 * 0.005f;
  const float s2 = std::clamp((p - lampPoint).Length() * 0.003f, 0.0f, 1.0f);
  // Darkens only where both lights fall short: 0.5 and 0.8 give 0.3, while either term at 0 keeps
  // the point fully lit.
  sample.shade = std::clamp(s1 + s2 - 1.0f, 0.0f, 1.0f);
}
