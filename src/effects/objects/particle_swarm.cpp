#include "effects/objects/particle_swarm.h"

#include <algorithm>
#include <cmath>

#include "effects/objects/objects_effect.h"
#include "math/fast_sqrt.h"
#include "math/matrix34.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"

namespace {

constexpr float kSpringShare = 0.005f;
// The springs spread evenly over 0.6..1.4 of the common one (periods from 0.85 to 1.3 of its),
// particle 0 keeping it; taken from the particle's number, not from the demo's random sequence,
// whose draws every later effect depends on.
constexpr float kSpringSpread = 0.4f;
constexpr float kGolden = 0.618034f;
constexpr float kCrowdLimit = 6.0f;

float RandomIn(float scale, float offset) {
  return static_cast<float>(DemoRandom()) * scale / static_cast<float>(kDemoRandomMax) + offset;
}

}  // namespace

ParticleSwarm::ParticleSwarm(ObjectsEffect& owner, float pairRepulsion, float centralStrength,
                             float damping)
    : centralStrength(centralStrength),
      pairRepulsion(pairRepulsion),
      damping(damping),
      owner(owner) {
  for (SwarmParticle& p : particles) {
    p.worldPosition.z = RandomIn(200.0f, -100.0f);
    p.worldPosition.y = RandomIn(200.0f, -100.0f);
    p.worldPosition.x = RandomIn(200.0f, -100.0f);
    p.red = RandomIn(1.0f, 0.0f);
    p.green = RandomIn(1.0f, 0.0f);
    p.blue = RandomIn(1.0f, 0.0f);
    p.size = RandomIn(170.0f, 100.0f);
  }
  for (int i = 0; i < kParticleCount; ++i) {
    const float spread = 0.5f + static_cast<float>(i) * kGolden;
    particles[i].springScale = 1.0f + kSpringSpread * (2.0f * (spread - std::floor(spread)) - 1.0f);
  }
}

ParticleSwarm::Views ParticleSwarm::ViewsNow() const {
  Views views;
  for (int i = 0; i < kParticleCount; ++i) views.view[i] = particles[i].viewPosition;
  return views;
}

void ParticleSwarm::Update() {
  viewBefore.Keep(ViewsNow());
  for (int i = 0; i < kParticleCount; ++i) {
    SwarmParticle& a = particles[i];
    const float q = a.worldPosition.LengthSquared();
    // At the centre the direction is the zero vector, so no central force acts.
    const Vector3 out = a.worldPosition * FastInvSqrt(q);
    a.velocity += out * centralStrength / (q + 1.0f);
    a.velocity -= out * (FastSqrt(q) * centralStrength * kSpringShare * a.springScale);
    for (int j = i + 1; j < kParticleCount; ++j) {
      SwarmParticle& b = particles[j];
      const Vector3 d = a.worldPosition - b.worldPosition;
      const float e = d.LengthSquared();
      // Coincident particles get the zero direction and do not push each other.
      const Vector3 m = d * FastInvSqrt(e);
      const Vector3 push = m * (pairRepulsion / (FastSqrt(e) + 1.0f));
      a.velocity += push;
      b.velocity -= push;
    }
  }
  for (SwarmParticle& p : particles) {
    p.worldPosition += p.velocity;
    p.viewPosition = Matrix34::TransformPoint(owner.rotation, p.worldPosition);
    p.velocity *= damping;
  }
  viewBefore.Settle(ViewsNow());
}

void ParticleSwarm::Explode(float strength, const Vector3& centre) {
  for (SwarmParticle& p : particles) {
    const Vector3 d = p.worldPosition - centre;
    const float e = d.LengthSquared();
    p.velocity += d * FastInvSqrt(e) * (strength / (FastSqrt(e) + 1.0f));
  }
}

void ParticleSwarm::CrowdBrightness(const ParticleSprite* sprites, float* brightness) {
  // Each sprite's crowd: itself and every other sprite by how near its centre lies, 1 at the same
  // spot, 0 a half size away. The sprites are added, so where the cloud packs tight they share the
  // light of kCrowdLimit sprites instead of stacking up to one white lump.
  float crowd[kParticleCount];
  for (float& c : crowd) c = 1.0f;
  for (int i = 0; i < kParticleCount; ++i) {
    if (!sprites[i].shown) continue;
    const float reach = static_cast<float>(std::max(sprites[i].halfHeight, 1));
    for (int j = i + 1; j < kParticleCount; ++j) {
      if (!sprites[j].shown) continue;
      const float dx = static_cast<float>(sprites[j].x - sprites[i].x);
      const float dy = static_cast<float>(sprites[j].y - sprites[i].y);
      const float other = static_cast<float>(std::max(sprites[j].halfHeight, 1));
      const float d = std::sqrt(dx * dx + dy * dy);
      crowd[i] += std::max(0.0f, 1.0f - d / reach);
      crowd[j] += std::max(0.0f, 1.0f - d / other);
    }
  }
  for (int i = 0; i < kParticleCount; ++i) brightness[i] = std::min(1.0f, kCrowdLimit / crowd[i]);
}

void ParticleSwarm::Draw() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  renderer.BindTexture(owner.backgroundTexture);
  owner.DrawBackground();
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  renderer.BindTexture(owner.particleTexture);
  const float alpha = viewBefore.Valid() ? FrameAlpha() : 1.0f;
  SwarmParticle shown[kParticleCount];
  ParticleSprite sprites[kParticleCount];
  for (int i = 0; i < kParticleCount; ++i) {
    shown[i] = particles[i];
    if (alpha < 1.0f) {
      shown[i].viewPosition =
          MixVector(viewBefore.Previous().view[i], shown[i].viewPosition, alpha);
    }
    sprites[i] = owner.SpriteOf(shown[i]);
  }
  float brightness[kParticleCount];
  CrowdBrightness(sprites, brightness);
  for (int i = 0; i < kParticleCount; ++i) owner.DrawSprite(shown[i], sprites[i], brightness[i]);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
}
