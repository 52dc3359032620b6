/*
 * Simulates and draws the sky as a grid already projected to the screen. Tick springs the bulge,
 * then recomputes the vertices from the owner's camera direction and projection, so the owner must
 * update those first. Draw sends one triangle strip per row, from the stepped vertices or from a
 * mixed copy that leaves them untouched.
 */
#include "effects/sky/sky_grid.h"

#include <cmath>

#include "render/renderer.h"

namespace {

// The grid lies at depth 2500, scaled so that it spans the field of view of 60 degrees.
const float kGridScale = static_cast<float>(2500.0 / std::tan(1.0471667051315308));

}  // namespace

SkyGrid::SkyGrid(const SkyParameters& owner) : owner(owner) {
  int k = 0;
  for (int i = 0; i < kCells; ++i) {
    for (int j = 0; j <= kCells; ++j) {
      // Each strip zigzags between two neighbouring rows: the first runs 0, 11, 1, 12 and on to
      // 10, 21.
      stripIndices[k++] = static_cast<uint16_t>((kCells + 1) * i + j);
      stripIndices[k++] = static_cast<uint16_t>((kCells + 1) * (i + 1) + j);
    }
  }
}

SkyGrid::Vertices SkyGrid::Now() const {
  Vertices now;
  for (int k = 0; k < kVertexCount; ++k) now.v[k] = vertices[k];
  return now;
}

void SkyGrid::Tick() {
  before.Keep(Now());
  bulgeVelocity -= (bulge - 1.0f) * 0.15f;
  bulge += bulgeVelocity;
  bulgeVelocity *= 0.9f;
  // Below 0 the rim would fold back behind the centre; the velocity is kept, and the spring brings
  // the bulge back.
  if (bulge < 0.0f) bulge = 0.0f;

  const Vector3& f = owner.camera.forward;
  const float su = f.z * f.x;
  const float sv = f.y * f.z;
  const float halfW = static_cast<float>(owner.screenWidth / 2);
  const float halfH = static_cast<float>(owner.screenHeight / 2);
  for (int i = 0; i <= kCells; ++i) {
    for (int j = 0; j <= kCells; ++j) {
      const float gx = 2.0f * static_cast<float>(i) / kCells - 1.0f;
      const float gy = 2.0f * static_cast<float>(j) / kCells - 1.0f;
      const float r = std::sqrt(gx * gx + gy * gy);
      // The centre stays at depth 2500 while the rim comes nearer as the bulge grows: at bulge 1 a
      // corner (r = 1.41) lies at about 1990.
      const Vector3 p =
          Vector3{1.33f * gx, gy, -r * bulge * 0.25f} * kGridScale + Vector3{0.0f, 0.0f, 2500.0f};
      D3DTLVERTEX2& v = vertices[(kCells + 1) * i + j];
      // x runs down the screen and y across. A flat grid at 640 x 480 and projScale 1.73 covers
      // about -79 to 559 down and -136 to 776 across.
      v.sy = (p.x * owner.projScale / p.z + 1.0f) * halfH;
      v.sx = (p.y * owner.projScale * 1.9f / (p.z * owner.aspect) + 1.0f) * halfW;
      v.sz = p.z * 0.0003333333333333333f;
      v.rhw = 1.0f;
      v.color = 0xFFFCFCFCu;
      v.specular = 0xFF000000u;
      v.tu = gx * 0.5f + su;
      v.tv = gy * 0.5f + sv;
      v.tu2 = gx * 0.6f + su;
      v.tv2 = gy * 0.6f + sv;
    }
  }
  before.Settle(Now());
}

void SkyGrid::Draw() {
  IDirect3DDevice3* device = TheRenderer().Device();
  const float alpha = before.Valid() ? FrameAlpha() : 1.0f;
  D3DTLVERTEX2* drawn = vertices;
  if (alpha < 1.0f) {
    for (int k = 0; k < kVertexCount; ++k) {
      shown.v[k] = MixVertex(before.Previous().v[k], vertices[k], alpha);
    }
    drawn = shown.v;
  }
  for (int i = 0; i < kCells; ++i) {
    device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX2, drawn, kVertexCount,
                                 stripIndices + kStripLength * i, kStripLength, 0);
  }
}
