/*
 * Simulates and draws fires made of particles that their emitter respawns at its centre.
 * FireSystem owns a linked list of emitters; UpdateFire passes them through the controllers and
 * deletes those reported finished, while DrawFire turns live particles into screen-space quads
 * coloured from the shared ramp. SetUp must run first: without a controller nothing ages, and with
 * an empty vertex buffer nothing is drawn. Times are in keys, as dt is.
 */
#include "effects/scene/scene_fire.h"

#include "render/renderer.h"
#include "sequencing/random_table.h"

namespace {

float Uniform() { return static_cast<float>(DemoRandom()) / static_cast<float>(kDemoRandomMax); }

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

FireRamp BuildFireRamp() {
  FireRamp ramp{};
  for (int i = 0; i < kFireRampSize; ++i) {
    if (i <= 54) {
      // Green falls from 255 at entry 0 to 39 at entry 54 while red stays constant.
      const uint32_t green = static_cast<uint32_t>((64 - i) * 255 / 64);
      ramp.colours[i] = Argb(0xBF, 0xC0, green, 0);
    } else {
      // The remainder folds values above 255: entry 55 gives 415 and so 159, entry 63 gives 362
      // and so 106. This branch starts at 55, so i is not zero in the division.
      const uint32_t red =
          static_cast<uint32_t>(static_cast<int32_t>(89.6f * 255.0f / static_cast<float>(i))) % 256;
      ramp.colours[i] = Argb(0x89, red, 0, 0);
    }
  }
  return ramp;
}

// With the default base velocity, x and y speeds lie between 0.1 and 3.3 and z between 1.1 and
// 6.3; lifetimes run from 2 to 6 keys. Separate statements keep the random draws in a fixed order.
void SpawnParticle(const FireEmitter& emitter, FireParticle& particle) {
  for (int k = 0; k < 3; ++k) particle.position[k] = emitter.centre[k];
  particle.position[3] = 1.0f;
  const float vx = 0.1f + 3.2f * Uniform();
  const float vy = 0.1f + 3.2f * Uniform();
  const float vz = 0.1f + 5.2f * Uniform();
  particle.velocity[0] = emitter.baseVelocity[0] + vx;
  particle.velocity[1] = emitter.baseVelocity[1] + vy;
  particle.velocity[2] = emitter.baseVelocity[2] + vz;
  particle.velocity[3] = 1.0f;
  particle.rate = 1.0f / (1.0f + 0.3f * Uniform());
  particle.age = 0.0f;
  particle.lifetime = 2.0f + 4.0f * Uniform();
  particle.alive = emitter.spawnAlive;
  particle.touched = 0;
}

// A particle past its lifetime is respawned, or marked dead if the emitter is stopped. A stopped
// emitter therefore burns down as its particles expire, but it stays in the list until
// remainingLife runs out.
bool UpdateEmitter(FireEmitter& emitter, float dt) {
  emitter.remainingLife -= dt;
  if (emitter.remainingLife <= 0.0f) return true;
  for (FireParticle& p : emitter.particles) {
    p.age += dt;
    if (!(p.age > p.lifetime)) {
      // The rise grows by a fixed step per update, whatever the frame time.
      p.velocity[2] += kFireRiseStep;
      p.position[0] += p.velocity[0] * dt;
      p.position[1] += p.velocity[1] * dt;
      p.position[2] += p.velocity[2] * dt;
    } else if (emitter.stopped != 0) {
      p.alive = 0;
    } else {
      SpawnParticle(emitter, p);
    }
    p.touched = 1;
  }
  return false;
}

FireSystem::~FireSystem() {
  while (emitters != nullptr) {
    FireEmitter* next = emitters->next;
    delete emitters;
    emitters = next;
  }
}

void FireSystem::SetUp(uint32_t fireTexture) {
  texture = fireTexture;
  controllers.clear();
  controllers.push_back(std::make_unique<SceneEmitterController>());
  vertices.assign(kFireVertexCapacity, D3DTLVERTEX{});
  ramp = BuildFireRamp();
}

// The list owns the emitter, and the returned pointer is valid until UpdateFire deletes it. The
// emitter points at this system's own ramp.
FireEmitter* FireSystem::MakeEmitter(const Vector3& centre) {
  auto* emitter = new FireEmitter();
  emitter->ramp = &ramp;
  emitter->centre[0] = centre.x;
  emitter->centre[1] = centre.y;
  emitter->centre[2] = centre.z;
  emitter->centre[3] = 1.0f;
  emitter->next = emitters;
  emitters = emitter;
  ++emitterCount;
  for (FireParticle& p : emitter->particles) SpawnParticle(*emitter, p);
  return emitter;
}

// Moving the centre leaves live particles where they are; respawns start at the new place.
// torchExists stays set after the emitter is deleted, so no second torch fire is made.
void FireSystem::MoveTorch(const Vector3& position) {
  if (!torchExists) {
    torch = MakeEmitter(position);
    torchExists = true;
  }
  if (torch == nullptr) return;
  torch->centre[0] = position.x;
  torch->centre[1] = position.y;
  torch->centre[2] = position.z;
  torch->centre[3] = 1.0f;
}

void FireSystem::StopTorch() {
  if (torch != nullptr) torch->stopped = 1;
}

void UpdateFire(FireSystem& fire, float dt) {
  // link addresses the pointer that leads to the current emitter, so the head is unlinked like any
  // other node. After a removal it already leads to the next one.
  FireEmitter** link = &fire.emitters;
  while (*link != nullptr) {
    FireEmitter* emitter = *link;
    bool finished = false;
    for (const std::unique_ptr<EmitterController>& controller : fire.controllers) {
      if (controller->Update(*emitter, dt)) {
        finished = true;
        break;
      }
    }
    if (finished) {
      *link = emitter->next;
      // MoveTorch and StopTorch test this pointer, so it must not outlive the emitter.
      if (emitter == fire.torch) fire.torch = nullptr;
      delete emitter;
      --fire.emitterCount;
    } else {
      link = &emitter->next;
    }
  }
}

void DrawFire(FireSystem& fire, const SceneView& view) {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  // Additive blending gives the same sum in any order, so the particles need no sorting.
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRENDERSTATE_WRAP0, 0);
  device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE);
  renderer.BindTexture(fire.texture);

  // The billboards face the camera: their sides follow the view's first two rows.
  const Vector3 right{view.view.m[0], view.view.m[1], view.view.m[2]};
  const Vector3 up{view.view.m[4], view.view.m[5], view.view.m[6]};
  const Vector3 diagonal = right + up;
  for (FireEmitter* emitter = fire.emitters; emitter != nullptr; emitter = emitter->next) {
    uint32_t count = 0;
    for (const FireParticle& p : emitter->particles) {
      if (p.alive == 0) continue;
      // A particle at the very end of its lifetime reaches 60.8 and so entry 60; the clamp keeps
      // other values inside the ramp.
      int index = static_cast<int>(0.95f * 64.0f * p.age / p.lifetime);
      index = index < 0 ? 0 : (index >= kFireRampSize ? kFireRampSize - 1 : index);
      const uint32_t colour = fire.ramp.colours[index];
      // Shorter-lived particles are larger: a lifetime of 2 gives 15, one of 6 gives 5.
      const float k = 30.0f / p.lifetime;
      const Vector3 position{p.position[0], p.position[1], p.position[2]};
      const ScreenPoint a = view.Project(position - diagonal * k);
      const ScreenPoint b = view.Project(position + diagonal * k);
      // A corner outside the depth range ends this emitter's billboards for the frame.
      if (!(a.z >= 0.0f && a.z <= 1.0f && b.z >= 0.0f && b.z <= 1.0f)) break;
      // A full emitter needs 170 * 6 = 1020 vertices. The buffer is refilled from the start for
      // each emitter.
      if (count + 6 > fire.vertices.size()) break;
      auto vertex = [&](float x, float y, float u, float v) {
        return D3DTLVERTEX{x, y, a.z, a.rhw, colour, 0, u, v};
      };
      fire.vertices[count++] = vertex(a.x, a.y, 1.0f, 0.0f);
      fire.vertices[count++] = vertex(a.x, b.y, 1.0f, 1.0f);
      fire.vertices[count++] = vertex(b.x, a.y, 0.0f, 0.0f);
      fire.vertices[count++] = vertex(b.x, b.y, 0.0f, 1.0f);
      fire.vertices[count++] = vertex(b.x, a.y, 0.0f, 0.0f);
      fire.vertices[count++] = vertex(a.x, b.y, 1.0f, 1.0f);
    }
    if (count > 0) {
      device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, fire.vertices.data(), count, 0);
    }
  }

  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  // Render resets blending itself, but not depth writes or texture addressing, so they are put
  // back here.
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, TRUE);
  device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
}
