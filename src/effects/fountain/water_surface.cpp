/*
 * Simulates the water as a grid whose vertices move only in z, and turns it into screen-ready
 * vertices. Tick turns height differences into velocities, moves the vertices, rebuilds the
 * normals from the new heights and then lights and projects each vertex with the owner's current
 * camera; Draw only blends and submits those records. Rain and floating bodies act through the
 * vertex velocities, which the next Tick turns into motion. Cells serve the normals and contact
 * tests, while drawing uses separate strip indices.
 */
#include "effects/fountain/water_surface.h"

#include <algorithm>
#include <stdexcept>

#include "math/fast_sqrt.h"
#include "render/renderer.h"

namespace {

constexpr float kAmbient = 0.01f;

Vector3 NormalizedFast(const Vector3& v) { return v * FastInvSqrt(v.LengthSquared()); }

}  // namespace

WaterSurface::WaterSurface(const FountainParameters& owner, uint32_t n, const Vector3& origin,
                           float size)
    : restoreK(owner.waterRestoreK),
      damping(owner.waterDamping),
      owner(owner),
      n(n),
      origin(origin),
      size(size),
      cell(size / static_cast<float>(n)),
      restZ(origin.z) {
  // The strips index the vertices with 16 bits.
  if (n < 2 || (n + 1) * (n + 1) > 65536) throw std::invalid_argument("water size out of range");
  const uint32_t side = n + 1;
  vertices.resize(side * side);
  tlVertices.resize(side * side);
  for (uint32_t i = 0; i <= n; ++i) {
    for (uint32_t j = 0; j <= n; ++j) {
      WaterVertex& v = vertices[VertexIndex(i, j)];
      v.position = {origin.x + static_cast<float>(i) * cell,
                    origin.y + static_cast<float>(j) * cell, origin.z};
      // LightVertex leaves the record alone while a vertex faces away, so each one needs defined
      // contents before the first step.
      tlVertices[VertexIndex(i, j)] = {0, 0, 0, 1.0f, 0, 0xFF000000u, 0, 0};
    }
  }

  springs.reserve(2 * n * side);
  for (uint32_t i = 0; i <= n; ++i) {
    for (uint32_t j = 0; j < n; ++j)
      springs.push_back({VertexIndex(i, j), VertexIndex(i, j + 1), cell, owner.waterSpringK});
  }
  for (uint32_t j = 0; j <= n; ++j) {
    for (uint32_t i = 0; i < n; ++i)
      springs.push_back({VertexIndex(i, j), VertexIndex(i + 1, j), cell, owner.waterSpringK});
  }

  cells.resize(n * n);
  for (uint32_t a = 0; a < n; ++a) {
    for (uint32_t b = 0; b < n; ++b) {
      const uint32_t c0 = VertexIndex(b, a);
      const uint32_t c1 = VertexIndex(b, a + 1);
      const uint32_t c2 = VertexIndex(b + 1, a);
      const uint32_t c3 = VertexIndex(b + 1, a + 1);
      // Cells run along x first, while vertices run along y first. With n = 4, cell a = 2, b = 1
      // is number 9 and has the vertices 7, 8, 12 and 13.
      WaterCell& c = cells[a * n + b];
      // The diagonal alternates like a chessboard: odd cells split from c0 to c3, even ones from
      // c1 to c2. All four triangles are wound so that their normals point up; the contact tests
      // rely on this when they take a negative distance as below the surface.
      if ((a + b) % 2 == 1) {
        c = {{{c0, c2, c3}, {c0, c3, c1}}, {}};
      } else {
        c = {{{c1, c2, c3}, {c1, c0, c2}}, {}};
      }
      c.normal[0] = c.normal[1] = {0.0f, 0.0f, 1.0f};
    }
  }

  stripIndices.reserve(2 * n * side);
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j <= n; ++j) {
      stripIndices.push_back(static_cast<uint16_t>(side * i + j));
      stripIndices.push_back(static_cast<uint16_t>(side * (i + 1) + j));
    }
  }
}

void WaterSurface::Tick() {
  // The old screen records must be kept before the lighting loop below overwrites them.
  tlBefore.Keep(tlVertices);
  for (const WaterSpring& s : springs) {
    WaterVertex& a = vertices[s.a];
    WaterVertex& b = vertices[s.b];
    // Both ends get equal and opposite changes: with stiffness 0.1 and b 2 units higher, a gains
    // 0.2 and b loses 0.2. Heights do not change in this loop, so no spring sees another's effect.
    const float dv = (b.position.z - a.position.z) * s.stiffness;
    a.velocity.z += dv;
    b.velocity.z -= dv;
  }
  for (uint32_t index = 0; index < vertices.size(); ++index) {
    WaterVertex& v = vertices[index];
    // Cleared before the rim test, because rim vertices also collect face normals below.
    v.normal = {};
    // The basin's rim holds the water's edge: waves reflect from it instead of lifting the
    // border, which flapped against the banks like the hem of a cloth.
    if (OnRim(index)) {
      v.velocity.z = 0.0f;
      continue;
    }
    v.velocity.z -= (v.position.z - restZ) * restoreK;
    v.position.z += v.velocity.z;
    // A step that would leave the range is undone and the vertex stopped: from 49.5 at velocity 1
    // it returns to 49.5 with velocity 0.
    if (!(v.position.z >= kLowestZ && v.position.z < kHighestZ)) {
      v.position.z -= v.velocity.z;
      v.velocity.z = 0.0f;
    }
    v.velocity *= damping;
  }
  for (WaterCell& c : cells) {
    for (int t = 0; t < 2; ++t) {
      WaterVertex& p0 = vertices[c.triangle[t][0]];
      WaterVertex& p1 = vertices[c.triangle[t][1]];
      WaterVertex& p2 = vertices[c.triangle[t][2]];
      // This needs every height already moved. Each face normal is made unit length before it is
      // added, so large and small triangles weigh the same in a vertex normal.
      c.normal[t] =
          NormalizedFast(Vector3::Cross(p1.position - p0.position, p2.position - p0.position));
      p0.normal += c.normal[t];
      p1.normal += c.normal[t];
      p2.normal += c.normal[t];
    }
  }
  for (uint32_t index = 0; index < vertices.size(); ++index) {
    WaterVertex& v = vertices[index];
    v.normal *= FastInvSqrt(v.normal.LengthSquared());
    LightVertex(index);
  }
  tlBefore.Settle(tlVertices);
}

void WaterSurface::LightVertex(uint32_t index) {
  WaterVertex& v = vertices[index];
  const FountainCamera& camera = owner.camera;
  v.cameraPos = camera.ToCamera(v.position);

  const Vector3 toEye = camera.eye - v.position;
  // The eye direction mirrored about the normal picks the sky texel. Its x and y, from -1 to 1,
  // map to 0 to 1, so flat water seen from straight above gives 0.5, 0.5.
  const Vector3 mirrored =
      NormalizedFast(v.normal * (2.0f * Vector3::Dot(toEye, v.normal)) - toEye);
  v.u = (mirrored.x + 1.0f) * 0.5f;
  v.v = (mirrored.y + 1.0f) * 0.5f;

  // A vertex turned away keeps the screen record it had.
  const float facing = Vector3::Dot(v.normal, camera.forward);
  if (facing >= 0.0f) return;

  // With a unit view direction, alpha runs from 0.9 for water faced head on to nearly 1 at a
  // grazing angle.
  v.alpha = (facing + 1.0f) * 0.1f + 0.9f;
  for (int c = 0; c < 3; ++c) v.diffuse[c] = v.specular[c] = kAmbient;
  const Vector3 view = NormalizedFast(toEye);
  for (int l = 0; l < owner.LightsInUse(); ++l) {
    const FountainLight& light = owner.lights[l];
    const Vector3 toLight = NormalizedFast(light.position - v.position);
    const float d = Vector3::Dot(toLight, v.normal);
    if (d > 0.0f) {
      for (int c = 0; c < 3; ++c) v.diffuse[c] += d * materialDiffuse[c] * light.diffuse[c];
    }
    const Vector3 reflected = v.normal * (2.0f * d) - toLight;
    const float s = Vector3::Dot(view, reflected);
    if (s > 0.0f) {
      // The fourth power narrows the highlight: s = 0.5 leaves only 0.0625.
      const float shine = s * s * s * s;
      for (int c = 0; c < 3; ++c) v.specular[c] += shine * light.specular[c] * materialSpecular[c];
    }
  }
  for (int c = 0; c < 3; ++c) {
    v.diffuse[c] = std::min(v.diffuse[c], 1.0f);
    v.specular[c] = std::min(v.specular[c], 1.0f);
  }

  D3DTLVERTEX& out = tlVertices[index];
  owner.Project(v.cameraPos, out);
  out.color = PackColor(v.alpha, v.diffuse);
  out.specular = PackColor(1.0f, v.specular);
  out.tu = v.u;
  out.tv = v.v;
}

void WaterSurface::Draw() {
  IDirect3DDevice3* device = TheRenderer().Device();
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_ADD);
  const std::vector<D3DTLVERTEX>& shown =
      tlBefore.Valid() ? MixVertices(tlBefore.Previous(), tlVertices, FrameAlpha(), tlShown)
                       : tlVertices;
  const uint32_t stripLength = 2 * (n + 1);
  for (uint32_t i = 0; i < n; ++i) {
    // The vertex pointer advances one grid row per strip while the index pointer stays on the
    // first strip, whose indices count from the row's start. With n = 4 they run 0, 5, 1, 6 up to
    // 4, 9, within the 10 vertices passed.
    device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX,
                                 const_cast<D3DTLVERTEX*>(&shown[(n + 1) * i]), stripLength,
                                 stripIndices.data(), stripLength, 0);
  }
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
}

bool FindInnerCell(const WaterSurface& water, const Vector3& position, WaterCellHit& hit) {
  const Vector3& o = water.Origin();
  const float cell = water.CellSize();
  const float x = (position.x - o.x) / cell;
  const float y = (position.y - o.y) / cell;
  const auto n = static_cast<float>(water.N());
  // Compared as floats first: a point far away must not overflow the conversion.
  if (!(x >= 1.0f && x < n && y >= 1.0f && y < n)) return false;
  const auto i = static_cast<uint32_t>(x);
  const auto j = static_cast<uint32_t>(y);
  const float fx = position.x - o.x - static_cast<float>(i) * cell;
  const float fy = position.y - o.y - static_cast<float>(j) * cell;
  // The row along y comes first, matching the layout of the water's cells.
  hit.cell = water.N() * j + i;
  hit.triangle = fx + fy > cell ? 1u : 0u;
  return true;
}

// True means only that the point is over an inner cell, even if it is above the surface. Depth is
// measured along the triangle's normal, not straight down. Only velocities change, so points
// tested between two water steps all meet the same surface.
bool WaterContact(WaterSurface& water, const Vector3& position, Vector3& velocity, float lift,
                  float splash) {
  WaterCellHit hit{};
  if (!FindInnerCell(water, position, hit)) return false;
  const WaterCell& c = water.cells[hit.cell];
  const uint32_t* corners = c.triangle[hit.triangle];
  float s = Vector3::Dot(position - water.vertices[corners[0]].position, c.normal[hit.triangle]);
  if (s < 0.0f) {
    // The distance stays negative throughout, so subtracting it lifts the point and adding it
    // pushes the water down. At -2 with lift 0.5 and splash 0.1, the point gains 1 and each vertex
    // loses 0.1.
    s *= lift;
    velocity.z -= s;
    s *= splash;
    for (int k = 0; k < 3; ++k) water.vertices[corners[k]].velocity.z += s;
  }
  return true;
}
