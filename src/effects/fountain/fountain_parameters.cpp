/*
 * Takes the fountain's points from the world to the screen: Aim builds the camera axes and
 * transform, ToCamera applies them, and Project divides by depth. Aim has to run again after eye,
 * target or upHint changes, or points keep the old view.
 */
#include "effects/fountain/fountain_parameters.h"

#include <algorithm>

#include "math/fast_sqrt.h"

namespace {

constexpr float kDepthScale = 0.0033333334f;

Vector3 NormalizedFast(const Vector3& v) { return v * FastInvSqrt(v.LengthSquared()); }

// Clamps before truncating, so 0.5 gives 127 and 1.7 gives 255 instead of wrapping.
uint32_t ChannelByte(float value) {
  return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f) & 0xFFu;
}

}  // namespace

void FountainCamera::Aim() {
  forward = NormalizedFast(target - eye);
  right = NormalizedFast(Vector3::Cross(forward, upHint));
  // This order makes up point down the screen, as Project's y does: forward (1, 0, 0) with upHint
  // (0, 0, 1) gives (0, 0, -1).
  up = Vector3::Cross(forward, right);
  // Rows are the axes: the rigid inverse of the frame placed at the eye.
  const Vector3 axes[3] = {right, up, forward};
  for (int row = 0; row < 3; ++row) {
    transform.m[row * 4 + 0] = axes[row].x;
    transform.m[row * 4 + 1] = axes[row].y;
    transform.m[row * 4 + 2] = axes[row].z;
    transform.m[row * 4 + 3] = -Vector3::Dot(axes[row], eye);
  }
}

void FountainParameters::Project(const Vector3& cameraPos, D3DTLVERTEX& vertex) const {
  const float halfW = static_cast<float>(screenWidth / 2);
  const float halfH = static_cast<float>(screenHeight / 2);
  vertex.sx = halfW * (cameraPos.x * projScale / (aspect * cameraPos.z) + 1.0f);
  vertex.sy = halfH * (cameraPos.y * projScale / cameraPos.z + 1.0f);
  vertex.sz = cameraPos.z * kDepthScale;
  vertex.rhw = 1.0f;
}

int32_t FountainParameters::LightsInUse() const { return std::clamp(lightCount, 0, kLightSlots); }

uint32_t PackColor(float alpha, const float rgb[3]) {
  return ChannelByte(alpha) << 24 | ChannelByte(rgb[0]) << 16 | ChannelByte(rgb[1]) << 8 |
         ChannelByte(rgb[2]);
}
