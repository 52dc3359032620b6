/*
 * Turns the inherited rays by this caster's own angle and maps each to a sample by the current
 * mode. Only the tube intersects anything; the other modes compute from the turned ray's x and y,
 * which are small, hence the large factors.
 */
#include "effects/deform/deform_caster.h"

#include <cmath>

void DeformCaster::CastAll() {
  if (mode < kWarp || mode > kRotozoom) return;
  const float turn = angle * kYawToRadians;
  const float s = std::sin(turn);
  const float c = std::cos(turn);
  // The same number read as radians: an angle of 1 turns the rays 1 degree but the picture about
  // 57.
  const float zoomCos = std::cos(angle);
  const float zoomSin = std::sin(angle);
  for (int i = 0; i < kSampleCount; ++i) {
    const Vector3& ray = rays[i];
    dir.x = ray.x * c + ray.z * s;
    dir.y = ray.y;
    dir.z = ray.z * c - ray.x * s;
    const float x = dir.x;
    const float y = dir.y;
    TunnelSample& sample = samples[i];
    switch (mode) {
      case kWarp:
        sample.u =
            std::sin(35.0f * x) + std::cos(uOffset) - std::sin(70.0f * y) * std::cos(10.0f * y);
        sample.v = std::sin(-500.0f * uOffset * x * y) + std::cos(10.0f * y);
        sample.shade = 0.0f;
        sample.glow = 0.0f;
        break;
      case kWaves:
        sample.u = 4.0f * std::sin(x + y + uOffset) + 10.0f * y;
        sample.v = 4.0f * std::sin(y + uOffset) + 10.0f * x;
        sample.shade = 0.0f;
        sample.glow = std::cos(54.0f * x * uOffset + 90.0f * y);
        break;
      case kTube:
        // CastTube reads the dir member, so it must be set before this call.
        CastTube(i, phase, uOffset, vOffset);
        break;
      case kRotozoom:
        sample.u = phase * (x * zoomCos - y * zoomSin);
        sample.v = phase * (y * zoomCos + x * zoomSin);
        sample.shade = 0.0f;
        sample.glow = 0.0f;
        break;
    }
  }
}
