/*
 * Simulates a sheet of particles joined by springs and turns it into lit screen vertices. The
 * constructor lays out the grid, springs, triangles and strip indices once; after that Step moves
 * the particles and Draw only reads the results. Within a step, forces and face normals are
 * gathered first, then each particle is lit and projected before it moves. The owner's wind,
 * damping and lights are read afresh on every step, whereas the springs keep the stiffness they
 * were built with.
 */
#include "effects/flag/cloth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "math/fast_sqrt.h"
#include "render/renderer.h"

namespace {

constexpr float kAmbientDiffuse = 0.41f;
constexpr float kAmbientSpecular = 0.01f;

Vector3 NormalizedFast(const Vector3& v) { return v * FastInvSqrt(v.LengthSquared()); }

// The mask wraps instead of clamping: 0.41 gives 104, but 1.01 would give 257 and come out as 1.
// Callers must keep channels within 0..1, as LightAndProject does with std::min.
uint32_t ChannelByte(float value) { return static_cast<uint32_t>(value * 255.0f) & 0xFFu; }

}  // namespace

uint32_t PackOpaqueColor(const float rgb[3]) {
  return 0xFF000000u | ChannelByte(rgb[0]) << 16 | ChannelByte(rgb[1]) << 8 | ChannelByte(rgb[2]);
}

Cloth::Cloth(const FlagParameters& owner, const Vector3& cornerA, const Vector3& cornerB,
             uint32_t n)
    : owner(owner), n(n) {
  // The bend springs need two cells per side, and the strips index vertices with 16 bits.
  if (n < 2 || (n + 1) * (n + 1) > 65536) throw std::invalid_argument("cloth size out of range");
  const uint32_t side = n + 1;
  const float dx = (cornerB.x - cornerA.x) / static_cast<float>(n);
  const float dy = (cornerB.y - cornerA.y) / static_cast<float>(n);

  particles.resize(side * side);
  vertices.resize(side * side);
  for (uint32_t i = 0; i <= n; ++i) {
    for (uint32_t j = 0; j <= n; ++j) {
      ClothParticle& p = particles[ParticleIndex(i, j)];
      // The corners' z is ignored: the whole sheet starts at kSheetDepth, which gives
      // LightAndProject a nonzero z to divide by.
      p.position = {cornerA.x + static_cast<float>(i) * dx, cornerA.y + static_cast<float>(j) * dy,
                    kSheetDepth};
      p.u = static_cast<float>(i) / static_cast<float>(n);
      p.v = static_cast<float>(j) / static_cast<float>(n);
      D3DTLVERTEX& vertex = vertices[ParticleIndex(i, j)];
      vertex = {};
      vertex.tu = p.u;
      vertex.tv = p.v;
      vertex.rhw = 1.0f;
    }
  }

  quads.reserve(n * n);
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) {
      quads.push_back({{ParticleIndex(i, j), ParticleIndex(i, j + 1), ParticleIndex(i + 1, j + 1),
                        ParticleIndex(i + 1, j)},
                       {},
                       {}});
    }
  }

  // The exact count: 2n(n + 1) between neighbours, 2(n + 1)(n - 1) across two cells and 2n * n
  // diagonals. For n = 30 that is 1860 + 1798 + 1800 = 5458.
  springs.reserve(2 * (3 * n * n + n - 1));
  const float structural = owner.springStiffness;
  for (uint32_t i = 0; i <= n; ++i) {
    for (uint32_t j = 0; j < n; ++j)
      AddSpring(ParticleIndex(i, j), ParticleIndex(i, j + 1), dy, structural);
  }
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j <= n; ++j)
      AddSpring(ParticleIndex(i, j), ParticleIndex(i + 1, j), dx, structural);
  }
  // Springs over two cells resist folding at the particle between them, which neighbour springs
  // alone would let hinge freely.
  for (uint32_t i = 0; i <= n; ++i) {
    for (uint32_t j = 0; j + 2 <= n; ++j) {
      AddSpring(ParticleIndex(i, j), ParticleIndex(i, j + 2), 2.0f * dy, structural);
    }
  }
  for (uint32_t i = 0; i + 2 <= n; ++i) {
    for (uint32_t j = 0; j <= n; ++j) {
      AddSpring(ParticleIndex(i, j), ParticleIndex(i + 2, j), 2.0f * dx, owner.bendStiffness);
    }
  }
  // Shear springs are the one place an exact root is worth it: it is taken once.
  const float diagonal = std::sqrt(dx * dx + dy * dy);
  for (const ClothQuad& quad : quads) {
    AddSpring(quad.corner[0], quad.corner[2], diagonal, structural);
    AddSpring(quad.corner[1], quad.corner[3], diagonal, structural);
  }

  // Each strip zigzags between row i and row i + 1, so Draw finds strip i at 2 * side * i.
  stripIndices.reserve(2 * n * side);
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j <= n; ++j) {
      stripIndices.push_back(static_cast<uint16_t>(side * i + j));
      stripIndices.push_back(static_cast<uint16_t>(side * (i + 1) + j));
    }
  }

  pinA = particles[ParticleIndex(0, 0)].position;
  pinB = particles[ParticleIndex(n, 0)].position;
}

void Cloth::AddSpring(uint32_t a, uint32_t b, float restLength, float stiffness) {
  springs.push_back({a, b, restLength, stiffness});
}

void Cloth::Step() {
  // The old vertices must be kept before LightAndProject overwrites them, as Draw mixes from them.
  verticesBefore.Keep(vertices);
  ClothParticle& first = particles[ParticleIndex(0, 0)];
  ClothParticle& last = particles[ParticleIndex(n, 0)];
  first.force += (pinA - first.position) * kPinPull;
  last.force += (pinB - last.position) * kPinPull;

  for (uint32_t i = 0; i <= n; ++i) {
    // Targets are spaced evenly along the pole: with n = 30, particle 15 is drawn to the midpoint.
    // The two ends get this weak pull on top of their pin pull.
    const Vector3 target = pinA + (pinB - pinA) * static_cast<float>(i) / static_cast<float>(n);
    ClothParticle& p = particles[ParticleIndex(i, 0)];
    p.force += (target - p.position) * kPoleLinePull;
  }

  for (const ClothSpring& spring : springs) {
    ClothParticle& a = particles[spring.a];
    ClothParticle& b = particles[spring.b];
    const Vector3 d = b.position - a.position;
    const float length = FastSqrt(d.LengthSquared());
    // Positive when stretched, which draws a toward b; b gets the opposite, so the pair gains no
    // net force. At stiffness 0.2, one unit of stretch gives 0.2.
    const Vector3 f = d / length * ((length - spring.restLength) * spring.stiffness);
    a.force += f;
    b.force -= f;
  }

  for (ClothParticle& p : particles) {
    p.normal = {};
    p.force.x -= owner.clothGravity;
  }

  for (ClothQuad& quad : quads) {
    ClothParticle& p0 = particles[quad.corner[0]];
    ClothParticle& p1 = particles[quad.corner[1]];
    ClothParticle& p2 = particles[quad.corner[2]];
    ClothParticle& p3 = particles[quad.corner[3]];
    const Vector3& c0 = p0.position;
    // Both cross products take their edges in an order that makes the two triangles of a flat cell
    // face the same way.
    quad.normal1 = NormalizedFast(Vector3::Cross(p2.position - c0, p1.position - c0));
    p0.normal += quad.normal1;
    p1.normal += quad.normal1;
    p2.normal += quad.normal1;
    quad.normal2 = NormalizedFast(Vector3::Cross(p3.position - c0, p2.position - c0));
    p0.normal += quad.normal2;
    p2.normal += quad.normal2;
    p3.normal += quad.normal2;
  }

  for (uint32_t index = 0; index < particles.size(); ++index) {
    // This call must precede the wind, which needs the normal it has just brought to unit length.
    LightAndProject(index);
    ClothParticle& p = particles[index];
    // The normal enters twice, so flipping it changes nothing, and cloth edge-on to the wind feels
    // none.
    p.force -= p.normal * (Vector3::Dot(owner.wind, p.normal) * owner.windStrength);
    p.velocity += p.force;
    p.position += p.velocity;
    p.velocity *= owner.clothDamping;
    p.force = {};
  }
  verticesBefore.Settle(vertices);
}

void Cloth::LightAndProject(uint32_t index) {
  ClothParticle& p = particles[index];
  p.normal *= FastInvSqrt(p.normal.LengthSquared());

  float diffuse[3] = {kAmbientDiffuse, kAmbientDiffuse, kAmbientDiffuse};
  float specular[3] = {kAmbientSpecular, kAmbientSpecular, kAmbientSpecular};
  const int lightCount = std::clamp(owner.lightCount, 0, FlagParameters::kMaxLights);
  for (int l = 0; l < lightCount; ++l) {
    const FlagLight& light = owner.lights[l];
    const Vector3 toLight = NormalizedFast(light.position - p.position);
    const Vector3 fromEye = NormalizedFast(p.position - owner.eye);
    const float ndl = Vector3::Dot(toLight, p.normal);
    const Vector3 reflected = p.normal * (2.0f * ndl) - toLight;
    // Absolute values light both faces alike.
    const float rdv = std::fabs(Vector3::Dot(reflected, fromEye));
    const float shine = rdv * rdv * rdv * rdv;
    for (int c = 0; c < 3; ++c) {
      diffuse[c] =
          std::min(1.0f, diffuse[c] + light.diffuse[c] * materialDiffuse[c] * std::fabs(ndl));
      specular[c] = std::min(1.0f, specular[c] + light.specular[c] * materialSpecular[c] * shine);
    }
  }
  for (int c = 0; c < 3; ++c) {
    p.litDiffuse[c] = diffuse[c];
    p.litSpecular[c] = specular[c];
  }

  D3DTLVERTEX& vertex = vertices[index];
  vertex.color = PackOpaqueColor(diffuse);
  vertex.specular = PackOpaqueColor(specular);
  const float halfW = static_cast<float>(owner.screenWidth / 2);
  const float halfH = static_cast<float>(owner.screenHeight / 2);
  // The sheet's y runs across the screen and its x down it; 0.6 in place of 1 shifts the flag
  // left. At 640 x 480 with the default scale, a particle at (-108, -100, 330) lands near (66,
  // 104).
  vertex.sx = halfW * (owner.projScale * p.position.y / (owner.aspect * p.position.z) + 0.6f);
  vertex.sy = halfH * (owner.projScale * p.position.x / p.position.z + 1.0f);
  vertex.sz = p.position.z * 0.001f;
}

void Cloth::Draw() {
  IDirect3DDevice3* device = TheRenderer().Device();
  const std::vector<D3DTLVERTEX>& shown =
      verticesBefore.Valid()
          ? MixVertices(verticesBefore.Previous(), vertices, FrameAlpha(), shownVertices)
          : vertices;
  const uint32_t stripLength = 2 * (n + 1);
  // One call per row of cells, as the strips are not joined to one another.
  for (uint32_t i = 0; i < n; ++i) {
    device->DrawIndexedPrimitive(
        D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, const_cast<D3DTLVERTEX*>(shown.data()),
        static_cast<DWORD>(shown.size()), stripIndices.data() + stripLength * i, stripLength, 0);
  }
}
