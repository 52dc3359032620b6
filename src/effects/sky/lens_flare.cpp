/*
 * Keeps a light point circling the origin while its colour cycles, and draws it as a row of
 * blended sprites. Update moves the point and the colour by one step, and Draw reads the result,
 * so Update sets the pace of the motion. Before touching the device, Draw asks SunHidden, which
 * runs the mesh triangles through SegmentHitsTriangle. That test uses the vertex positions and
 * face normals left by the last MorphMesh::Tick, so the mesh has to be stepped before the flare is
 * drawn.
 */
#include "effects/sky/lens_flare.h"

#include <cmath>

#include "effects/sky/morph_mesh.h"
#include "math/fast_sqrt.h"
#include "render/renderer.h"

namespace {

// A negative texture selects the animated shine; other values count from kFirstFlareSlot.
constexpr LensFlareElement kElements[LensFlare::kElementCount] = {
    {{0.0f, 0.0f, 1.0f}, -1, 0.3f, 1.0f},   {{0.0f, 1.0f, 0.0f}, -1, 0.2f, 1.0f},
    {{1.0f, 0.0f, 0.0f}, -1, 0.25f, 1.0f},  {{0.6f, 0.0f, 0.0f}, 2, 0.04f, 1.3f},
    {{0.4f, 0.0f, 0.0f}, 3, 0.1f, 1.0f},    {{0.3f, 0.0f, 0.3f}, 1, 0.2f, 0.5f},
    {{0.0f, 0.0f, 0.3f}, 3, 0.05f, 0.2f},   {{0.3f, 0.0f, 0.0f}, 0, 0.04f, 0.0f},
    {{0.0f, 0.0f, 0.5f}, 4, 0.07f, -0.25f}, {{0.6f, 0.0f, 0.0f}, 4, 0.02f, -0.4f},
    {{0.0f, 0.0f, 0.4f}, 3, 0.04f, -0.6f},  {{0.0f, 0.2f, 0.0f}, 2, 0.03f, -1.0f},
};

}  // namespace

bool SegmentHitsTriangle(const Vector3& start, const Vector3& end, const Vector3& v0,
                         const Vector3& v1, const Vector3& v2, const Vector3& n) {
  const Vector3 d = end - start;
  const float dn = Vector3::Dot(d, n);
  // A segment parallel to the plane gives dn = 0, which would divide by zero below.
  if (dn == 0.0f || d.LengthSquared() == 0.0f) return false;
  // Share of the segment at which it meets the plane: starting 2 above and ending 2 below along a
  // unit normal, dn = -4 and s = 0.5.
  const float s = -Vector3::Dot(start - v0, n) / dn;
  if (s < 0.0f || s > 1.0f) return false;
  const Vector3 hit = start + d * s;
  // Barycentric coordinates in the plane that drops the normal's largest axis.
  int dropped = 0;
  float largest = std::fabs(n.x);
  if (std::fabs(n.y) > largest) {
    dropped = 1;
    largest = std::fabs(n.y);
  }
  if (std::fabs(n.z) > largest) dropped = 2;
  // Dropping the largest axis keeps the flattened triangle from collapsing into a line. The
  // remaining pair is (y, z), (x, z) or (x, y) for dropped = 0, 1 or 2.
  auto project = [dropped](const Vector3& p, float& a, float& b) {
    a = dropped == 0 ? p.y : p.x;
    b = dropped == 2 ? p.y : p.z;
  };
  float p0, q0, p1, q1, p2, q2, ph, qh;
  project(v0, p0, q0);
  project(v1, p1, q1);
  project(v2, p2, q2);
  project(hit, ph, qh);
  const float e1p = p1 - p0, e1q = q1 - q0, e2p = p2 - p0, e2q = q2 - q0;
  const float hp = ph - p0, hq = qh - q0;
  const float det = e1p * e2q - e2p * e1q;
  // A triangle without area has no barycentric coordinates, so it counts as missed.
  if (det == 0.0f) return false;
  // Solves hit - v0 = beta·e1 + gamma·e2 by Cramer's rule.
  const float beta = (hp * e2q - e2p * hq) / det;
  const float gamma = (e1p * hq - hp * e1q) / det;
  return beta >= 0.0f && beta <= 1.0f && gamma >= 0.0f && gamma <= 1.0f && beta + gamma < 1.0f;
}

LensFlare::LensFlare(const SkyParameters& owner, const MorphMesh& mesh) : owner(owner), mesh(mesh) {
  for (int k = 0; k < kElementCount; ++k) elements[k] = kElements[k];
}

void LensFlare::Update() {
  angleA += rateA;
  angleB += rateB;
  // RotX(a)·RotX(b) applied to (0, 0, distance + 1).
  const float angle = angleA + angleB;
  const float reach = distance + 1.0f;
  source = {0.0f, -reach * std::sin(angle), reach * std::cos(angle)};
  for (int c = 0; c < 3; ++c) {
    colour[c] += colourRate[c];
    // A step that leaves the range is undone and the rate reversed: red at 1.0 goes to 1.01, its
    // rate becomes -0.01 and it returns to 1.0.
    if (colour[c] > 1.0f || colour[c] < 0.4f) {
      colourRate[c] = -colourRate[c];
      colour[c] += colourRate[c];
    }
  }
}

bool LensFlare::SunHidden() const {
  const Vector3& eye = owner.camera.eye;
  const Vector3 end = -source;
  for (const MeshTriangle& triangle : mesh.triangles) {
    if (SegmentHitsTriangle(eye, end, mesh.vertices[triangle.a].position,
                            mesh.vertices[triangle.b].position, mesh.vertices[triangle.c].position,
                            triangle.normal)) {
      return true;
    }
  }
  return false;
}

void LensFlare::Draw() {
  const OrbitCamera& camera = owner.camera;
  const Vector3 q = camera.eye + camera.forward * 100.0f;
  const Vector3 a = source - q;
  // Shrinks slowly with distance: 100 units away gives 1.49. It is refreshed even when the sun
  // turns out to be hidden.
  scale = 1.5f - FastSqrt((source - camera.eye).LengthSquared()) * 0.0001f;
  if (SunHidden()) return;

  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  // The sprites lie over the whole picture, so depth is switched off here and must be restored
  // after the loop.
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  const int32_t halfW = owner.screenWidth / 2;
  const int32_t halfH = owner.screenHeight / 2;
  for (int k = 0; k < elementCount; ++k) {
    const LensFlareElement& element = elements[k];
    if (element.texture < 0) {
      renderer.BindTexture(owner.textures[SkyParameters::kFirstShineSlot + shineFrame]);
      // Advances per shine sprite, not per frame: the three shine entries of the table move it
      // three steps in one Draw.
      shineFrame = (shineFrame + 1) % SkyParameters::kShineFrames;
    } else {
      renderer.BindTexture(owner.textures[SkyParameters::kFirstFlareSlot + element.texture]);
    }
    const Vector3 p = q + a * element.position;
    const Vector3 c = Matrix34::TransformPoint(camera.transform, p);
    // The camera looks along -z, so the sign is turned to get a positive depth ahead of it.
    const float cz = -c.z;
    const int32_t cx = static_cast<int32_t>(static_cast<float>(halfW) *
                                            (c.x * owner.projScale / (cz * owner.aspect) + 1.0f));
    const int32_t cy =
        static_cast<int32_t>(static_cast<float>(halfH) * (c.y * owner.projScale / cz + 1.0f));
    // The added 1 keeps a far sprite from vanishing: with halfH = 240, growth 1.5 gives hy = 36,
    // and growth near 1 still gives 24.
    const float growth = element.size * scale * owner.projScale * 300.0f / cz + 1.0f;
    const int32_t hx = static_cast<int32_t>(
        static_cast<float>(static_cast<int32_t>(static_cast<float>(halfW) * growth)) /
        (owner.aspect * 10.0f));
    const int32_t hy = static_cast<int32_t>(static_cast<float>(halfH) * growth) / 10;
    const D3DCOLOR colourWord = PackColour(element.colour);
    auto corner = [&](int32_t x, int32_t y, float u, float v) {
      return D3DTLVERTEX{
          static_cast<float>(x), static_cast<float>(y), 0.1f, 1.0f, colourWord, colourWord, u, v};
    };
    D3DTLVERTEX strip[4] = {
        corner(cx - hx, cy + hy, 1.0f, 0.0f), corner(cx - hx, cy - hy, 1.0f, 1.0f),
        corner(cx + hx, cy + hy, 0.0f, 0.0f), corner(cx + hx, cy - hy, 0.0f, 1.0f)};
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip, 4, 0);
  }
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
}
