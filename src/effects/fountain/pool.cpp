#include "effects/fountain/pool.h"

#include "math/fast_sqrt.h"
#include "render/renderer.h"

namespace {

constexpr float kWiden = 2.3f;
constexpr float kBankRise = 1.3f;
constexpr float kDepthScale = 0.0033333334f;

}  // namespace

Pool::Pool(const FountainParameters& owner, const Vector3& origin, float size, float depth)
    : owner(owner) {
  Vector3 p[kVertexCount];
  p[0] = {0.0f, 0.0f, origin.z - depth};
  p[1] = origin;
  p[2] = origin + Vector3{size, 0.0f, 0.0f};
  p[3] = origin + Vector3{0.0f, size, 0.0f};
  p[4] = origin + Vector3{size, size, 0.0f};
  const Vector3 wide{kWiden * origin.x, kWiden * origin.y, origin.z + kBankRise * depth};
  const float wideSize = kWiden * size;
  const Vector3 wideCorners[4] = {wide, wide + Vector3{wideSize, 0.0f, 0.0f},
                                  wide + Vector3{0.0f, wideSize, 0.0f},
                                  wide + Vector3{wideSize, wideSize, 0.0f}};
  for (int k = 0; k < 4; ++k) p[5 + k] = (p[1 + k] + wideCorners[k]) * 0.5f;
  for (int k = 0; k < kVertexCount; ++k) {
    vertices[k].position = p[k];
    vertices[k].u = p[k].x / wideSize + 0.5f;
    vertices[k].v = p[k].y / wideSize + 0.5f;
  }

  static constexpr uint32_t kCorners[kTriangleCount][3] = {
      {1, 0, 3}, {3, 0, 4}, {4, 0, 2}, {2, 0, 1}, {5, 1, 3}, {5, 3, 7},
      {3, 4, 7}, {7, 4, 8}, {4, 2, 8}, {8, 2, 6}, {2, 1, 6}, {6, 1, 5}};
  for (int t = 0; t < kTriangleCount; ++t) {
    PoolTriangle& tri = triangles[t];
    for (int k = 0; k < 3; ++k) tri.corner[k] = kCorners[t][k];
    const Vector3& a = p[tri.corner[0]];
    const Vector3 n = Vector3::Cross(p[tri.corner[1]] - a, p[tri.corner[2]] - a);
    tri.normal = n * FastInvSqrt(n.LengthSquared());
  }
}

void Pool::PoolFloor(const Vector3& position, Vector3& velocity) const {
  for (int t = 0; t < kFloorTriangles; ++t) {
    const PoolTriangle& tri = triangles[t];
    if (Vector3::Dot(position - vertices[tri.corner[0]].position, tri.normal) < 0.0f)
      velocity = tri.normal * owner.wallBounce;
  }
}

void Pool::Draw() {
  for (PoolVertex& v : vertices) v.cameraPos = owner.camera.ToCamera(v.position);
  IDirect3DDevice3* device = TheRenderer().Device();
  // The floor keeps no depth: the water drawn next always covers it. Near the rim the floor lies
  // only a little below the water, and there the troughs of the waves sank under it and the
  // floor showed through them as dark holes in the water.
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  for (int t = 0; t < kTriangleCount; ++t) {
    const PoolTriangle& tri = triangles[t];
    if (t == kFloorTriangles) device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
    if (Vector3::Dot(tri.normal, owner.camera.forward) >= kFacingLimit) continue;
    D3DTLVERTEX corners[3];
    bool inFront = true;
    for (int k = 0; k < 3; ++k) {
      const PoolVertex& v = vertices[tri.corner[k]];
      inFront = inFront && v.cameraPos.z > kNearestDepth;
      owner.Project(v.cameraPos, corners[k]);
      corners[k].sz = v.cameraPos.z * kDepthScale;
      corners[k].rhw = owner.projScale / v.cameraPos.z;
      corners[k].color = 0xFFFFFFFFu;
      corners[k].specular = 0xFF000000u;
      corners[k].tu = v.u;
      corners[k].tv = v.v;
    }
    // A corner at or behind the eye would fold the triangle across the screen.
    if (!inFront) continue;
    device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, corners, 3, 0);
  }
}
