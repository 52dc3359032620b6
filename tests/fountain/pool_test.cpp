#include "effects/fountain/pool.h"

#include <gtest/gtest.h>

#include "effects/effects_fixture.h"

namespace {

const Vector3 kOrigin{-25.0f, -25.0f, -20.0f};

TEST(Pool, BasinShapeAndNormalsIntoIt) {
  FountainParameters owner;
  const Pool pool(owner, kOrigin, 50.0f, 15.0f);
  EXPECT_EQ(pool.vertices[0].position.z, -35.0f);
  EXPECT_EQ(pool.vertices[4].position.x, 25.0f);
  EXPECT_EQ(pool.vertices[4].position.z, -20.0f);
  const float bank[4][2] = {
      {-41.25f, -41.25f}, {41.25f, -41.25f}, {-41.25f, 41.25f}, {41.25f, 41.25f}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(pool.vertices[5 + k].position.x, bank[k][0]);
    EXPECT_FLOAT_EQ(pool.vertices[5 + k].position.y, bank[k][1]);
    EXPECT_FLOAT_EQ(pool.vertices[5 + k].position.z, -10.25f);
  }
  EXPECT_FLOAT_EQ(pool.vertices[1].u, -25.0f / 115.0f + 0.5f);
  EXPECT_FLOAT_EQ(pool.vertices[8].v, 41.25f / 115.0f + 0.5f);
  for (const PoolTriangle& tri : pool.triangles) {
    EXPECT_NEAR(tri.normal.LengthSquared(), 1.0f, 1e-3f);
    EXPECT_GT(tri.normal.z, 0.0f);
    // Horizontally towards the basin's middle.
    Vector3 centroid;
    for (const uint32_t c : tri.corner) centroid += pool.vertices[c].position * (1.0f / 3.0f);
    EXPECT_LT(tri.normal.x * centroid.x + tri.normal.y * centroid.y, 0.0f);
  }
}

TEST(Pool, FloorPushesOutThePointsBelowIt) {
  FountainParameters owner;
  owner.wallBounce = 2.0f;
  const Pool pool(owner, kOrigin, 50.0f, 15.0f);
  // Just under the floor's left quarter, above the other three planes.
  Vector3 velocity{0.3f, 0.0f, -1.0f};
  pool.PoolFloor({-24.0f, 0.0f, -22.0f}, velocity);
  EXPECT_FLOAT_EQ(velocity.x, pool.triangles[0].normal.x * 2.0f);
  EXPECT_FLOAT_EQ(velocity.z, pool.triangles[0].normal.z * 2.0f);
  // Above every floor plane: untouched.
  Vector3 still{0.3f, 0.0f, -1.0f};
  pool.PoolFloor({0.0f, 0.0f, -30.0f}, still);
  EXPECT_EQ(still.x, 0.3f);
  EXPECT_EQ(still.z, -1.0f);
  // Under all four planes at once: the last one wins.
  Vector3 deep{};
  pool.PoolFloor({0.0f, 0.0f, -60.0f}, deep);
  EXPECT_FLOAT_EQ(deep.x, pool.triangles[3].normal.x * 2.0f);
  EXPECT_FLOAT_EQ(deep.y, pool.triangles[3].normal.y * 2.0f);
}

TEST(Pool, DrawsTheTrianglesThatFaceTheCamera) {
  RecordingRenderer recorder(640, 480);
  FountainParameters owner;
  owner.camera.eye = {0.0f, 0.0f, 60.0f};
  owner.camera.target = {0.0f, 0.0f, -20.0f};
  owner.camera.upHint = {0.0f, 1.0f, 0.0f};
  owner.camera.Aim();
  Pool pool(owner, kOrigin, 50.0f, 15.0f);
  pool.Draw();
  // From straight above every triangle faces up at the camera.
  auto lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
  ASSERT_EQ(lists.size(), 12u);
  const D3DTLVERTEX& bottom = lists[0]->vertices[1];  // P0, 95 under the eye
  EXPECT_NEAR(bottom.sx, 320.0f, 1e-3f);
  EXPECT_NEAR(bottom.rhw, owner.projScale / 95.0f, 1e-6f);
  EXPECT_NEAR(bottom.sz, 95.0f * 0.0033333334f, 1e-5f);
  EXPECT_EQ(bottom.color, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(bottom.tu, 0.5f);
  // The floor keeps no depth, so the water's troughs never sink behind it; the banks do, and the
  // device is left writing depth.
  for (size_t k = 0; k < lists.size(); ++k) {
    EXPECT_EQ(lists[k]->states.at(D3DRENDERSTATE_ZWRITEENABLE), k < 4 ? 0u : 1u) << k;
  }
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_ZWRITEENABLE), 1u);

  // Seen from low beside the pool, the banks on the camera's side face away and are left out.
  recorder.device.draws.clear();
  owner.camera.eye = {80.0f, 0.0f, -5.0f};
  owner.camera.upHint = {0.0f, 0.0f, 1.0f};
  owner.camera.Aim();
  pool.Draw();
  lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
  EXPECT_LT(lists.size(), 12u);
  EXPECT_GT(lists.size(), 0u);
}

}  // namespace
