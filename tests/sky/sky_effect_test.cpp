#include <gtest/gtest.h>

#include <cmath>

#include "archive/data_archive.h"
#include "content/sky_content.h"
#include "effects/effects_fixture.h"
#include "effects/sky/sky_flares_effect.h"
#include "sequencing/random_table.h"
#include "sky/sky_fixture.h"

namespace {

std::string BodyEntry() {
  const std::vector<uint8_t> bytes = content::EncodeMorphMesh(content::BuildMorphMeshShape());
  return {bytes.begin(), bytes.end()};
}

class SkyEffectTest : public SkyTest {
 protected:
  SkyEffectTest() : file({{"pp.dat", BodyEntry()}}), effect(&file.Archive()) {}
  ArchiveFile file;
  SkyFlaresEffect effect;
};

TEST_F(SkyEffectTest, CommandsLookOnlyAtTheLowByte) {
  for (int k : {0, 1, 7, 255}) {
    SkyFlaresEffect fresh(&file.Archive());
    EXPECT_EQ(fresh.OnCommand(140 + 256 * k), 1);
    EXPECT_EQ(fresh.mesh.morphing, 1) << k;
    EXPECT_EQ(fresh.mesh.morphSpeed, 0.03f) << k;
    EXPECT_EQ(fresh.mesh.targetFrame, 1u) << k;
    fresh.OnCommand(141 + 256 * k);
    EXPECT_EQ(fresh.mesh.morphSpeed, 0.1f) << k;
    fresh.OnCommand(142 + 256 * k);
    EXPECT_EQ(fresh.mesh.meteorCount, 1u) << k;
    fresh.OnCommand(143 + 256 * k);
    EXPECT_EQ(fresh.mesh.meteorCount, 0u) << k;
  }
  for (int other : {0, 64, 139, 148, 150, 200, 256 + 139}) {
    SkyFlaresEffect fresh(&file.Archive());
    EXPECT_EQ(fresh.OnCommand(other), 0) << other;
    EXPECT_EQ(fresh.mesh.morphing, 0) << other;
    EXPECT_EQ(fresh.zoomVelocity, 0.0f) << other;
    EXPECT_EQ(fresh.flareOn, 1) << other;
  }
}

TEST_F(SkyEffectTest, AnchorToggleTwiceRestoresTheAnchoring) {
  effect.OnCommand(144);
  EXPECT_EQ(effect.meshAnchorK, 0.0f);
  for (const MeshVertex& v : effect.mesh.vertices) ASSERT_EQ(v.anchorK, 0.0f);
  effect.OnCommand(144);
  EXPECT_EQ(effect.meshAnchorK, 0.15f);
  for (const MeshVertex& v : effect.mesh.vertices) ASSERT_EQ(v.anchorK, 0.15f);
}

TEST_F(SkyEffectTest, ZoomPunchesAddUpAndSpringBack) {
  effect.OnCommand(146);
  effect.OnCommand(146);
  EXPECT_FLOAT_EQ(effect.zoomVelocity, -0.2f);
  effect.Tick();
  EXPECT_NEAR(effect.zoom, 0.8f, 1e-6f);
  EXPECT_NEAR(effect.projScale, 1.0f / std::tan(0.8f * 1.0471667f / 2.0f), 1e-4f);
  for (int k = 0; k < 300; ++k) effect.Tick();
  EXPECT_NEAR(effect.zoom, 1.0f, 1e-3f);
}

TEST_F(SkyEffectTest, ExplosionDrawsItsStrengthAndKicksTheSky) {
  randomTable.readIndex = 10;
  const float strength = static_cast<float>(randomTable.values[10] * 0.0006103701895199438 + 60.0);
  const Vector3 before = effect.mesh.vertices[0].position;
  effect.OnCommand(145);
  EXPECT_EQ(randomTable.readIndex, 11);
  EXPECT_NEAR(effect.grid.bulgeVelocity, strength / 90.0f, 1e-5f);
  EXPECT_GE(strength, 60.0f);
  EXPECT_LE(strength, 80.0f);
  const Vector3 push = effect.mesh.vertices[0].velocity;
  EXPECT_NEAR(push.Length(), strength / before.Length(), 1e-3f);
  EXPECT_GT(Vector3::Dot(push, before), 0.0f);
}

TEST_F(SkyEffectTest, ClosingCommandLastsFreezesTheFlareAndDropsTheSecondLight) {
  RecordingRenderer recording(640, 480);
  effect.Tick();
  effect.mesh.currentFrame = 2;
  effect.OnCommand(147);
  EXPECT_EQ(effect.flareOn, 0);
  EXPECT_EQ(effect.camera.radius, 65.0f);
  EXPECT_EQ(effect.lightCount, 1);
  EXPECT_EQ(effect.mesh.targetFrame, 0u);
  EXPECT_EQ(effect.mesh.morphSpeed, 0.04f);
  EXPECT_EQ(effect.mesh.morphing, 1);
  const Vector3 frozen = effect.flare.source;
  const float angle = effect.flare.angleA;
  // Later commands change nothing of this; Activate resets nothing.
  effect.OnCommand(140);
  effect.Activate();
  for (int k = 0; k < 40; ++k) effect.Tick();
  EXPECT_EQ(effect.flare.angleA, angle);
  EXPECT_EQ(effect.flare.source.z, frozen.z);
  EXPECT_NEAR(effect.camera.eye.Length(), 65.0f, 1e-2f);
  EXPECT_EQ(effect.lightCount, 1);

  // With only the head light, a light of any strength in slot 1 leaves the body's colours alone.
  MeshVertex& v = effect.mesh.vertices[7];
  effect.mesh.LightAndProject(7);
  const D3DCOLOR before = effect.mesh.tlVertices[7].color;
  effect.lights[1].diffuse[0] = effect.lights[1].diffuse[1] = effect.lights[1].diffuse[2] = 50.0f;
  effect.lights[1].position = v.position + v.normal * 10.0f;
  effect.mesh.LightAndProject(7);
  EXPECT_EQ(effect.mesh.tlVertices[7].color, before);

  recording.device.draws.clear();
  effect.Render();
  // The body, ten strips of sky and no flare sprites.
  EXPECT_EQ(DrawsOfType(recording.device, D3DPT_TRIANGLELIST).size(), 1u);
  for (const RecordedDraw* strip : DrawsOfType(recording.device, D3DPT_TRIANGLESTRIP)) {
    EXPECT_EQ(strip->vertexFormat, D3DFVF_TLVERTEX2);
  }
}

TEST_F(SkyEffectTest, FrameDrawsBodySkyMeteorsAndFlareInOrder) {
  RecordingRenderer recording(640, 480);
  effect.OnCommand(142);
  effect.OnCommand(142);
  effect.Tick();
  // Both meteors just before the body, so that their streaks lie in view.
  for (uint32_t m = 0; m < 2; ++m) {
    effect.mesh.meteors[m].position = effect.mesh.meteors[m].previousPosition = {};
  }
  recording.device.draws.clear();
  effect.Render();
  const auto& draws = recording.device.draws;
  ASSERT_GE(draws.size(), 1u + 10u + 4u);
  EXPECT_EQ(draws[0].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draws[0].indexCount, effect.mesh.triangleCount * 3);
  EXPECT_EQ(draws[0].states.at(D3DRENDERSTATE_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(draws[k].type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draws[k].vertexFormat, D3DFVF_TLVERTEX2);
    EXPECT_EQ(draws[k].indexCount, 22u);
  }
  // Two streaks a meteor (the trail, then the core), additive, untextured, without depth writes.
  size_t streaks = 0;
  for (size_t k = 11; k < draws.size() && draws[k].type == D3DPT_TRIANGLELIST; ++k) {
    ASSERT_EQ(draws[k].vertices.size(), 18u);
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_ZWRITEENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(draws[k].states.at(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(draws[k].texture, nullptr);
    ++streaks;
  }
  ASSERT_EQ(streaks, 4u);
  const size_t sprites = draws.size() - 11 - streaks;
  EXPECT_TRUE(sprites == 0 || sprites == 12) << sprites;
  EXPECT_EQ(recording.device.states.at(D3DRENDERSTATE_ZWRITEENABLE), static_cast<DWORD>(TRUE));
}

TEST_F(SkyEffectTest, CameraOrbitsAtItsRadiusWithTheHeadLightBehindIt) {
  for (int k = 0; k < 25; ++k) effect.Tick();
  const OrbitCamera& camera = effect.camera;
  EXPECT_NEAR(camera.eye.Length(), 95.0f, 1e-3f);
  EXPECT_NEAR(Vector3::Dot(camera.forward, camera.eye), -95.0f, 1e-2f);
  EXPECT_NEAR(camera.right.Length(), 1.33f, 1e-3f);
  EXPECT_NEAR(Vector3::Dot(camera.right, camera.forward), 0.0f, 1e-3f);
  EXPECT_NEAR(Vector3::Dot(camera.up, camera.forward), 0.0f, 1e-3f);
  // A point p lands at (right·(p + eye), up·(p + eye), forward·(p + eye)), with the unscaled right.
  const Vector3 p{3.0f, -4.0f, 5.0f};
  const Vector3 c = Matrix34::TransformPoint(camera.transform, p);
  EXPECT_NEAR(c.x, Vector3::Dot(camera.right, p + camera.eye) / 1.33f, 1e-3f);
  EXPECT_NEAR(c.z, Vector3::Dot(camera.forward, p + camera.eye), 1e-3f);
  EXPECT_NEAR(-Matrix34::TransformPoint(camera.transform, {}).z, 95.0f, 1e-2f);
  const Vector3 light = effect.lights[0].position;
  EXPECT_NEAR((light - (camera.forward * 30.0f - camera.eye)).Length(), 0.0f, 1e-4f);
  EXPECT_EQ(effect.lights[1].position.z, effect.flare.source.z);
  EXPECT_EQ(effect.lights[1].specular[2], effect.flare.colour[2]);
}

// A meteor streaks in along the line through the vertex it falls on: a hot head and a trail back
// the way it came, long and narrow on screen, fading to nothing at its rim; the trail grows from
// where the meteor started. Ahead of the eye only: behind it, or reaching behind it, a streak
// would be drawn mirrored across the frame.
TEST_F(SkyEffectTest, MeteorsStreakInWithABrightHeadAndAFadingTrail) {
  RecordingRenderer recording(640, 480);
  effect.OnCommand(142);
  effect.Tick();
  MorphMesh& mesh = effect.mesh;
  Meteor& meteor = mesh.meteors[0];
  // Falling along +x, across the view (the eye looks along the camera's forward axis).
  const Vector3 across = effect.camera.right * (1.0f / effect.camera.right.Length());
  auto place = [&](float t, float startT) {
    meteor.t = t;
    meteor.startT = startT;
    meteor.position = meteor.previousPosition = across * (20.0f * t);
    recording.device.draws.clear();
    mesh.DrawMeteors();
  };
  struct Extent {
    float length, width;
  };
  // Along the trail and across it, on screen, of the first streak drawn.
  auto measure = [&]() {
    const auto& v = recording.device.draws.at(0).vertices;
    const D3DTLVERTEX& head = v[0];
    float length = 0.0f, width = 0.0f;
    for (const D3DTLVERTEX& p : v) {
      const float dx = p.sx - head.sx, dy = p.sy - head.sy;
      length = std::max(length, std::fabs(dx));
      width = std::max(width, std::fabs(dy));
    }
    return Extent{length, width};
  };

  place(2.0f, 9.0f);  // well on its way
  ASSERT_EQ(recording.device.draws.size(), 2u);
  const auto& trail = recording.device.draws[0].vertices;
  for (size_t k = 0; k < trail.size(); ++k) {
    // Every triangle fans from the head, in the meteor's colour; the rim is black.
    EXPECT_EQ(trail[k].color, k % 3 == 0 ? PackColour(meteor.colour) : 0xFF000000u) << k;
    EXPECT_EQ(trail[k].specular, 0xFF000000u) << k;
  }
  const Extent travelled = measure();
  EXPECT_GT(travelled.length, 4.0f * travelled.width);
  EXPECT_GT(travelled.length, 60.0f);
  // The trail lies out from the centre, behind the head.
  float farthest = trail[0].sx;
  for (const D3DTLVERTEX& p : trail) farthest = std::max(farthest, std::fabs(p.sx - 320.0f));
  EXPECT_GT(farthest, std::fabs(trail[0].sx - 320.0f) + 50.0f);
  // The core is shorter and narrower.
  const auto& core = recording.device.draws[1].vertices;
  EXPECT_EQ(core[0].sx, trail[0].sx);
  float coreReach = 0.0f, trailReach = 0.0f;
  for (size_t k = 0; k < trail.size(); ++k) {
    coreReach = std::max(coreReach, std::fabs(core[k].sx - core[0].sx));
    trailReach = std::max(trailReach, std::fabs(trail[k].sx - trail[0].sx));
  }
  EXPECT_LT(coreReach, trailReach * 0.5f);

  place(2.0f, 2.0f);  // just started there: only a stub of a trail
  ASSERT_EQ(recording.device.draws.size(), 2u);
  EXPECT_LT(measure().length, travelled.length * 0.25f);

  // Behind the eye (the view is taken from -eye towards the origin): nothing.
  meteor.startT = meteor.t = 2.0f;
  meteor.position = meteor.previousPosition = effect.camera.eye * -2.0f;
  recording.device.draws.clear();
  mesh.DrawMeteors();
  EXPECT_TRUE(recording.device.draws.empty());
  // In front, with its trail reaching back past the eye: the trail ends before the eye.
  meteor.t = 2.0f;
  meteor.startT = 9.0f;
  meteor.position = meteor.previousPosition = effect.camera.eye * -0.85f;
  recording.device.draws.clear();
  mesh.DrawMeteors();
  ASSERT_EQ(recording.device.draws.size(), 2u);
  for (const D3DTLVERTEX& p : recording.device.draws[0].vertices) {
    EXPECT_TRUE(std::isfinite(p.sx) && std::isfinite(p.sy));
    EXPECT_GT(p.sz, 0.0f);
    EXPECT_LT(std::fabs(p.sx - 320.0f), 2000.0f);
  }
}

using SkyEffectDeathTest = SkyTest;

TEST_F(SkyEffectDeathTest, BadBodyEntryStopsTheDemoWithItsReason) {
  ArchiveFile bad({{"pp.dat", MeshEntry(1, 1, {1, 2, 3}, {0, 0, 9}, {})}});
  EXPECT_EXIT(SkyFlaresEffect(&bad.Archive()), ::testing::ExitedWithCode(1),
              "pp\\.dat: triangles at offset 24");
  ArchiveFile none({{"other", "x"}});
  EXPECT_EXIT(SkyFlaresEffect(&none.Archive()), ::testing::ExitedWithCode(1), "pp\\.dat");
}

}  // namespace
