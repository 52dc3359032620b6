// The fires of the scene: emitters of additively blended billboards that rise, age through a
// yellow-to-red ramp and are reborn where their emitter stands.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/scene/scene_view.h"
#include "platform/d3d/d3d_types.h"

constexpr int kFireParticleCount = 170;
constexpr int kFireRampSize = 64;
constexpr int kFireVertexCapacity = 2500;
constexpr float kFireRiseStep = 0.01f;
constexpr float kFixedFireX = -33.134f;
constexpr float kFixedFireY = 75.062f;
constexpr float kFixedFireZ = 196.227f;
constexpr const char* kFireTextureName = "firepart.tga";

struct FireParticle {
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float velocity[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // world units per key
  float rate = 1.0f;                             // kept, not used
  float age = 0.0f;                              // keys since (re)spawn
  float lifetime = 0.0f;                         // keys
  uint8_t alive = 0;
  uint8_t touched = 0;
};

struct FireRamp {
  uint32_t colours[kFireRampSize];
};
// Young flames yellow, then orange, then a dimmer red.
FireRamp BuildFireRamp();

struct FireEmitter {
  FireParticle particles[kFireParticleCount];
  int32_t capacity = kFireParticleCount;
  int32_t activeCount = kFireParticleCount;
  const FireRamp* ramp = nullptr;
  float centre[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float baseVelocity[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float baseRate = 1.0f;
  float rateRange = 0.3f;
  float baseLifetime = 2.0f;
  float lifetimeRange = 4.0f;
  uint8_t spawnAlive = 1;
  int32_t startMode = 3;  // particles start at the centre
  float minimumVelocity[3] = {0.1f, 0.1f, 0.1f};
  float maximumVelocity[3] = {3.3f, 3.3f, 5.3f};
  uint8_t stopped = 0;  // set: dead particles are not reborn
  float remainingLife = 1000000000.0f;
  FireEmitter* next = nullptr;
};

// Rebirth at the emitter's centre with a fresh random velocity, rate and lifetime (five draws of
// the program-wide generator, in the order x, y, z, rate, lifetime).
void SpawnParticle(const FireEmitter& emitter, FireParticle& particle);

class EmitterController {
 public:
  virtual ~EmitterController() = default;
  // Ages and moves the emitter's particles by dt keys; true when the emitter is finished.
  virtual bool Update(FireEmitter& emitter, float dt) = 0;
};

// The controller of the scene's fires.
bool UpdateEmitter(FireEmitter& emitter, float dt);
class SceneEmitterController : public EmitterController {
 public:
  bool Update(FireEmitter& emitter, float dt) override { return UpdateEmitter(emitter, dt); }
};

struct FireSystem {
  FireEmitter* emitters = nullptr;  // the newest first
  int32_t emitterCount = 0;
  std::vector<std::unique_ptr<EmitterController>> controllers;
  FireRamp ramp{};
  std::vector<D3DTLVERTEX> vertices;
  uint32_t texture = 65535;
  FireEmitter* torch = nullptr;
  bool torchExists = false;

  FireSystem() = default;
  ~FireSystem();
  FireSystem(const FireSystem&) = delete;
  FireSystem& operator=(const FireSystem&) = delete;

  // The texture slot, one controller, the vertex buffer and the ramp.
  void SetUp(uint32_t fireTexture);
  // A new emitter at the centre, at the front of the list, with all its particles spawned.
  FireEmitter* MakeEmitter(const Vector3& centre);
  // The first call makes the torch fire; every call puts it at the position.
  void MoveTorch(const Vector3& position);
  void StopTorch();
};

// Every emitter through every controller; finished emitters are unlinked and destroyed.
void UpdateFire(FireSystem& fire, float dt);
// The billboards of every emitter, one draw per emitter.
void DrawFire(FireSystem& fire, const SceneView& view);
