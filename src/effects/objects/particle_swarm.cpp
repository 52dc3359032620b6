#include "effects/objects/particle_swarm.h"

#include "effects/objects/objects_effect.h"
#include "math/fast_sqrt.h"
#include "math/matrix34.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"

namespace {

constexpr float kSpringShare = 0.005f;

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
    a.velocity -= out * (FastSqrt(q) * centralStrength * kSpringShare);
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
  for (int i = 0; i < kParticleCount; ++i) {
    if (alpha >= 1.0f) {
      owner.DrawParticle(particles[i]);
      continue;
    }
    SwarmParticle shown = particles[i];
    shown.viewPosition = MixVector(viewBefore.Previous().view[i], shown.viewPosition, alpha);
    owner.DrawParticle(shown);
  }
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
}
