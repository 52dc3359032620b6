/*
 * Pins down the numbers of the scene's fire: the colour ramp, how particles are born, move and
 * die, how emitters are added and removed, and the quads that reach the device. Particle tests
 * call the spawn and update functions directly, while drawing tests place chosen particles in one
 * emitter and read the recorded vertices. Spawning draws on a shared random sequence, so a test
 * that predicts a spawn has to seed it first.
 */
#include "effects/scene/scene_fire.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene/scene_fixture.h"
#include "sequencing/random_table.h"

using namespace scenetest;

namespace {

// The fixed camera of a scene without one: at (0, 0, 200) looking along -z.
SceneView FixedView(int width = 640, int height = 480) {
  SceneView view;
  Scene scene;
  UpdateSceneCamera(view, scene, {0, 0, width, height}, 0.0f);
  return view;
}

TEST(FireRampTest, ColoursAgeFromYellowToDimRed) {
  const FireRamp ramp = BuildFireRamp();
  // Colours are ARGB. Up to index 54 green falls by 4 a step, so index 10 gives 255 - 40 = 215, or
  // 0xD7. At 55 alpha drops from 0xBF to 0x89, green is gone and a fading red is left.
  const std::pair<int, uint32_t> cases[] = {
      {0, 0xBFC0FF00u},  {10, 0xBFC0D700u}, {32, 0xBFC07F00u}, {54, 0xBFC02700u}, {55, 0x899F0000u},
      {56, 0x89980000u}, {59, 0x89830000u}, {60, 0x897C0000u}, {63, 0x896A0000u},
  };
  for (const auto& [index, colour] : cases) EXPECT_EQ(ramp.colours[index], colour) << index;
}

TEST(FireParticles, SpawnDrawsVelocityRateAndLifetimeInOrder) {
  FireEmitter emitter;
  emitter.centre[0] = 5.0f;
  emitter.centre[1] = -2.0f;
  emitter.centre[2] = 9.0f;
  // The same seed is used twice: the first pass reads the five numbers in advance, the second lets
  // the spawn draw them. Drawing them in another order, or one more in between, breaks the checks.
  SeedDemoRandom(77);
  float u[5];
  for (float& value : u) value = static_cast<float>(DemoRandom()) / 32767.0f;
  SeedDemoRandom(77);
  FireParticle p;
  p.alive = 0;
  p.age = 3.0f;
  SpawnParticle(emitter, p);
  EXPECT_EQ(p.position[0], 5.0f);
  EXPECT_EQ(p.position[2], 9.0f);
  EXPECT_FLOAT_EQ(p.velocity[0], 0.1f + 3.2f * u[0]);
  EXPECT_FLOAT_EQ(p.velocity[1], 0.1f + 3.2f * u[1]);
  EXPECT_FLOAT_EQ(p.velocity[2], 1.0f + 0.1f + 5.2f * u[2]);  // the base velocity rises
  EXPECT_FLOAT_EQ(p.rate, 1.0f / (1.0f + 0.3f * u[3]));
  EXPECT_FLOAT_EQ(p.lifetime, 2.0f + 4.0f * u[4]);
  EXPECT_EQ(p.age, 0.0f);
  EXPECT_EQ(p.alive, 1);
}

TEST(FireParticles, RiseGrowsPerUpdateWhateverTheFrameTime) {
  FireEmitter emitter;
  FireParticle& p = emitter.particles[0];
  p.velocity[2] = 2.0f;
  // Long enough that the particle does not die and respawn with a new velocity during the 50
  // updates.
  p.lifetime = 1e9f;
  float z = 0.0f;
  for (int k = 0; k < 50; ++k) {
    // The step varies, yet each update adds 0.01 to the rise: 2 + 50 * 0.01 = 2.5 whatever the
    // times add up to.
    const float dt = (k % 3 == 0) ? 0.1f : 0.9f;
    ASSERT_FALSE(UpdateEmitter(emitter, dt));
    z += (2.0f + 0.01f * static_cast<float>(k + 1)) * dt;  // the new vz moves the particle
  }
  EXPECT_NEAR(p.velocity[2], 2.5f, 1e-4f);
  EXPECT_NEAR(p.position[2], z, 1e-3f);
  EXPECT_EQ(p.touched, 1);
}

TEST(FireParticles, StoppedEmitterBurnsOutAndRunningOneRespawns) {
  FireSystem fire;
  fire.SetUp(3);
  fire.MoveTorch({1.0f, 2.0f, 3.0f});
  ASSERT_NE(fire.torch, nullptr);
  FireEmitter* running = fire.MakeEmitter({0.0f, 0.0f, 0.0f});
  fire.MoveTorch({4.0f, 5.0f, 6.0f});  // moves, does not make another
  EXPECT_EQ(fire.emitterCount, 2);
  EXPECT_EQ(fire.torch->centre[0], 4.0f);
  fire.StopTorch();
  for (int k = 0; k < 70; ++k) UpdateFire(fire, 0.1f);  // 7 keys: past the longest lifetime
  int alive = 0;
  for (const FireParticle& p : fire.torch->particles) alive += p.alive;
  EXPECT_EQ(alive, 0);
  int runningAlive = 0;
  for (const FireParticle& p : running->particles) runningAlive += p.alive;
  EXPECT_EQ(runningAlive, kFireParticleCount);

  SceneRenderer renderer(640, 480);
  const SceneView view = FixedView();
  DrawFire(fire, view);
  ASSERT_EQ(renderer.device.draws.size(), 1u);  // the torch draws nothing
  EXPECT_EQ(renderer.device.draws[0].stage0, renderer.Texture(3));
}

TEST(FireParticles, FinishedEmittersAreRemoved) {
  FireSystem fire;
  fire.SetUp(0);
  FireEmitter* a = fire.MakeEmitter({});
  FireEmitter* b = fire.MakeEmitter({});
  EXPECT_EQ(fire.emitters, b);  // the newest first
  // Less than the step of 1, so the update ends this emitter. It is the tail of the list, and b
  // must become the new end.
  a->remainingLife = 0.5f;
  UpdateFire(fire, 1.0f);
  EXPECT_EQ(fire.emitterCount, 1);
  EXPECT_EQ(fire.emitters, b);
  EXPECT_EQ(b->next, nullptr);
}

// One emitter at the origin with only the given particles alive.
FireEmitter* LoneEmitter(FireSystem& fire, std::initializer_list<FireParticle> particles) {
  fire.SetUp(1);
  FireEmitter* emitter = fire.MakeEmitter({});
  // The emitter's own particles are put out first, so the vertex count depends on the ones given,
  // which fill the first places in order.
  for (FireParticle& p : emitter->particles) p.alive = 0;
  int k = 0;
  for (const FireParticle& p : particles) emitter->particles[k++] = p;
  return emitter;
}

FireParticle At(float x, float y, float z, float age, float lifetime) {
  FireParticle p;
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  p.age = age;
  p.lifetime = lifetime;
  p.alive = 1;
  return p;
}

TEST(FireDrawing, ColourFollowsAgeAndSizeFollowsLifetime) {
  SceneRenderer renderer(640, 480);
  const SceneView view = FixedView();
  FireSystem fire;
  // The ramp index is ten times the age here: 0 gives entry 0 and 6 gives entry 60. Quad width
  // goes against lifetime, so 2 against 6 makes the first three times as wide.
  LoneEmitter(fire, {At(0, 0, 0, 0.0f, 2.0f), At(0, 0, 0, 6.0f, 6.0f)});
  DrawFire(fire, view);
  ASSERT_EQ(renderer.device.draws.size(), 1u);
  const RecordedSceneDraw& draw = renderer.device.draws[0];
  ASSERT_EQ(draw.vertexCount, 12u);
  EXPECT_EQ(draw.vertexFormat, D3DFVF_TLVERTEX);
  const D3DTLVERTEX* v = draw.Vertices();
  EXPECT_EQ(v[0].color, 0xBFC0FF00u);
  EXPECT_EQ(v[6].color, 0x897C0000u);
  const float young = std::fabs(v[2].sx - v[0].sx);
  const float old = std::fabs(v[8].sx - v[6].sx);
  EXPECT_NEAR(young / old, 3.0f, 1e-3f);
  // The quad's corners and their texture coordinates, all at A's depth.
  EXPECT_EQ(v[0].tu, 1.0f);
  EXPECT_EQ(v[1].tv, 1.0f);
  EXPECT_EQ(v[3].tu, 0.0f);
  EXPECT_EQ(v[1].sx, v[0].sx);
  EXPECT_EQ(v[2].sy, v[0].sy);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k].sz, v[0].sz);
  // draw.states is a copy taken at the draw, so it shows the additive blending in force then,
  // while device.states below shows what was left afterwards.
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_ZWRITEENABLE), static_cast<DWORD>(FALSE));
  // Restored afterwards.
  EXPECT_EQ(renderer.device.states[D3DRENDERSTATE_ALPHABLENDENABLE], static_cast<DWORD>(FALSE));
  EXPECT_EQ(renderer.device.states[D3DRENDERSTATE_ZWRITEENABLE], static_cast<DWORD>(TRUE));
  EXPECT_EQ((renderer.device.stageStates[{0, D3DTSS_ADDRESS}]),
            static_cast<DWORD>(D3DTADDRESS_WRAP));
}

TEST(FireDrawing, ACornerOutsideTheDepthRangeEndsTheEmitter) {
  SceneRenderer renderer(640, 480);
  const SceneView view = FixedView();
  FireSystem fire;
  // The second stands behind the camera; the third would be fine but is not reached.
  LoneEmitter(fire, {At(0, 0, 0, 1, 4), At(0, 0, 400, 1, 4), At(5, 0, 0, 1, 4)});
  DrawFire(fire, view);
  ASSERT_EQ(renderer.device.draws.size(), 1u);
  EXPECT_EQ(renderer.device.draws[0].vertexCount, 6u);

  renderer.device.draws.clear();
  FireSystem first;
  // With the bad particle in first place nothing has been gathered yet, so no draw is made.
  LoneEmitter(first, {At(0, 0, 400, 1, 4), At(0, 0, 0, 1, 4)});
  DrawFire(first, view);
  EXPECT_TRUE(renderer.device.draws.empty());
}

}  // namespace
