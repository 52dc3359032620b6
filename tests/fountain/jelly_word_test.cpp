#include "effects/fountain/jelly_word.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "effects/effects_fixture.h"
#include "sequencing/random_table.h"

namespace {

// A white letter bitmap with the given (letter, row, column) pixels set.
struct PixelAt {
  char letter;
  uint32_t row, column;
};
std::vector<uint8_t> Font(std::initializer_list<PixelAt> pixels) {
  std::vector<uint8_t> font(JellyWord::kFontBytes, 0xFF);
  for (const PixelAt& p : pixels) {
    const uint32_t index = static_cast<uint32_t>(p.letter - 'A') * 8 + p.column + 208 * p.row;
    font[3 * index] = 0;
  }
  return font;
}

class JellyWordTest : public ::testing::Test {
 protected:
  void SetUp() override { FillRandomTable(); }
  FountainParameters owner;
  const Matrix34 identity = Matrix34::kIdentity;
  const Vector3 kOrigin{-25.0f, -25.0f, -20.0f};
};

TEST_F(JellyWordTest, LettersBecomeCubesAndBlanksKeepTheirWidth) {
  // 'A' has two pixels, 'B' one, 'C' none; only the first byte of a pixel counts.
  std::vector<uint8_t> font = Font({{'A', 0, 0}, {'A', 11, 7}, {'B', 5, 3}});
  font[3 * (2 * 8 + 1) + 1] = 0;  // a later byte of a pixel of 'C'
  EXPECT_TRUE(JellyWord::PixelSet(font.data(), 'A', 11, 7));
  EXPECT_FALSE(JellyWord::PixelSet(font.data(), 'C', 0, 1));
  EXPECT_FALSE(JellyWord::PixelSet(font.data(), 'a', 0, 0));
  EXPECT_FALSE(JellyWord::PixelSet(font.data(), 'A', 12, 0));

  const JellyWord word(owner, "AC B", font.data());
  ASSERT_EQ(word.CubeCount(), 3u);
  // Undo the word's rotation to read the centres: (8k + c - 4L, 6 - r, 0) with L = 4.
  const Matrix34 back = Matrix34::InverseRigid(word.rotation);
  const Vector3 expected[3] = {{-16.0f, 6.0f, 0.0f}, {-9.0f, -5.0f, 0.0f}, {11.0f, 1.0f, 0.0f}};
  for (int k = 0; k < 3; ++k) {
    Vector3 sum;
    for (const JellyCorner& c : word.cubes[k].corners) sum += c.position * 0.125f;
    const Vector3 centre = Matrix34::TransformPoint(back, sum);
    EXPECT_NEAR(centre.x, expected[k].x, 1e-4f) << k;
    EXPECT_NEAR(centre.y, expected[k].y, 1e-4f) << k;
    EXPECT_NEAR(centre.z, expected[k].z, 1e-4f) << k;
  }
  // The rotation is a proper one drawn from the table, and up is its image of y.
  EXPECT_NEAR(word.up.LengthSquared(), 1.0f, 1e-5f);
  EXPECT_FALSE(word.rotation.m[0] == 1.0f && word.rotation.m[5] == 1.0f);
}

TEST_F(JellyWordTest, LoneCubeShowsSixFacesAndHasUnitSprings) {
  const std::vector<uint8_t> font = Font({{'I', 4, 4}});
  const JellyWord word(owner, "I", font.data());
  ASSERT_EQ(word.CubeCount(), 1u);
  EXPECT_EQ(word.VisibleFaceCount(), 6u);
  EXPECT_EQ(word.clusterCount, 0u);
  const JellyCube& cube = word.cubes[0];
  for (int s = 0; s < 12; ++s) {
    EXPECT_NEAR(cube.springs[s].restLength, 1.0f, 1e-4f) << s;
    EXPECT_NEAR(cube.springs[s].stiffness, 0.2f, 1e-4f) << s;
  }
  for (int s = 12; s < 16; ++s) EXPECT_NEAR(cube.springs[s].restLength, std::sqrt(3.0f), 1e-3f);
  // Spring 12 is the diagonal from corner 2 to corner 5.
  EXPECT_EQ(cube.springs[12].a, &cube.corners[2]);
  EXPECT_EQ(cube.springs[12].b, &cube.corners[5]);
}

TEST_F(JellyWordTest, NeighbouringCubesShareClustersAndHideTheFacesBetween) {
  const JellyWord word(owner, std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}, identity);
  EXPECT_EQ(word.clusterCount, 4u);
  for (uint32_t k = 0; k < word.clusterCount; ++k) EXPECT_EQ(word.clusters[k].memberCount, 2);
  // Only the earlier cube lists neighbours: its +x corners 2, 3, 6, 7.
  for (int k = 0; k < 8; ++k) {
    const bool onSharedSide = k == 2 || k == 3 || k == 6 || k == 7;
    EXPECT_EQ(word.cubes[0].corners[k].hasNeighbours, onSharedSide ? 1 : 0) << k;
    EXPECT_EQ(word.cubes[1].corners[k].hasNeighbours, 0) << k;
    const bool joined = k == 0 || k == 1 || k == 4 || k == 5;
    EXPECT_EQ(word.cubes[1].corners[k].inCluster, joined ? 1 : 0) << k;
  }
  EXPECT_EQ(word.cubes[0].corners[2].cluster, word.cubes[1].corners[0].cluster);
  EXPECT_EQ(word.cubes[0].faces[1].visible, 0);  // +x of the first
  EXPECT_EQ(word.cubes[1].faces[3].visible, 0);  // -x of the second
  EXPECT_EQ(word.VisibleFaceCount(), 10u);

  // Cubes touching only along an edge share two corners and hide nothing.
  const JellyWord diagonal(owner, std::vector<Vector3>{{0, 0, 0}, {1, 1, 0}}, identity);
  EXPECT_EQ(diagonal.clusterCount, 2u);
  EXPECT_EQ(diagonal.VisibleFaceCount(), 12u);
}

TEST_F(JellyWordTest, MoreThanEightCoincidentCornersKeepOnlyTheFirstEight) {
  const std::vector<Vector3> centres(10, Vector3{2.0f, 3.0f, 0.0f});
  const JellyWord word(owner, centres, identity);
  const JellyCorner& first = word.cubes[0].corners[0];
  EXPECT_EQ(first.hasNeighbours, 1);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(first.neighbours[k], &word.cubes[k + 1].corners[0]) << k;
  // Every corner ends in exactly one cluster of at most eight.
  std::multiset<const JellyCorner*> members;
  for (uint32_t k = 0; k < word.clusterCount; ++k) {
    const CornerCluster& cluster = word.clusters[k];
    ASSERT_GE(cluster.memberCount, 1);
    ASSERT_LE(cluster.memberCount, 8);
    for (int m = 0; m < cluster.memberCount; ++m) members.insert(cluster.members[m]);
  }
  EXPECT_EQ(members.size(), 80u);
  EXPECT_EQ(std::set<const JellyCorner*>(members.begin(), members.end()).size(), 80u);
  EXPECT_LE(word.clusterCount, 80u);
  for (const JellyCube& cube : word.cubes) {
    for (const JellyCorner& c : cube.corners) {
      ASSERT_EQ(c.inCluster, 1);
      ASSERT_EQ(c.cluster->position.x, c.position.x);
    }
  }
}

TEST_F(JellyWordTest, FreeCubeFallsAndClusteredCornersFollowTheirCluster) {
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const Pool pool(owner, kOrigin, 50.0f, 15.0f);
  JellyWord lone(owner, std::vector<Vector3>{{0, 0, 0}}, identity);
  lone.Tick(water, pool);
  for (const JellyCorner& c : lone.cubes[0].corners) {
    EXPECT_NEAR(c.velocity.z, -0.05f * 0.93f, 1e-6f);
    EXPECT_NEAR(std::fabs(c.position.x), 0.5f, 1e-5f);  // a cube at rest length feels no spring
  }

  JellyWord pair(owner, std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}, identity);
  pair.clusters[0].velocity = {0.0f, 0.0f, 1.0f};
  pair.Tick(water, pool);
  for (uint32_t k = 0; k < pair.clusterCount; ++k) {
    const CornerCluster& cluster = pair.clusters[k];
    for (int m = 0; m < cluster.memberCount; ++m)
      EXPECT_EQ(cluster.members[m]->position.z, cluster.position.z);
  }
  EXPECT_GT(pair.clusters[0].position.z, 0.8f);
}

TEST_F(JellyWordTest, WordInTheWaterFloatsAndPushesItDown) {
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const Pool pool(owner, kOrigin, 50.0f, 15.0f);
  JellyWord word(owner, std::vector<Vector3>{{0, 0, -21.0f}}, identity);
  word.Tick(water, pool);
  // Every corner is under the surface: lifted against gravity.
  for (const JellyCorner& c : word.cubes[0].corners) EXPECT_GT(c.velocity.z, 0.0f);
  float push = 0.0f;
  for (const WaterVertex& v : water.vertices) push += v.velocity.z;
  EXPECT_LT(push, 0.0f);
}

TEST_F(JellyWordTest, CornerOutsideTheWaterMeetsThePoolFloor) {
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const Pool pool(owner, kOrigin, 50.0f, 15.0f);
  // Over the border column, sunk below the floor's left plane.
  JellyWord word(owner, std::vector<Vector3>{{-24.5f, 0.0f, -30.0f}}, identity);
  word.Tick(water, pool);
  const JellyCorner& c = word.cubes[0].corners[0];
  EXPECT_NEAR(c.velocity.x, pool.triangles[0].normal.x * 0.93f, 1e-4f);
  EXPECT_NEAR(c.velocity.z, pool.triangles[0].normal.z * 0.93f, 1e-4f);
}

TEST_F(JellyWordTest, BurstFreesEveryCornerShowsEveryFaceAndFades) {
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const Pool pool(owner, kOrigin, 50.0f, 15.0f);
  const Vector3 burst{0.0f, 0.0f, -10.0f};
  // The third cube's corner 0 sits exactly at the burst centre.
  JellyWord word(owner, std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0.5f, 0.5f, -10.5f}}, identity);
  ASSERT_EQ(word.VisibleFaceCount(), 16u);
  word.Explode(20.0f, burst);
  EXPECT_EQ(word.broken, 1);
  EXPECT_EQ(word.VisibleFaceCount(), 18u);
  for (const JellyCube& cube : word.cubes) {
    for (const JellyCorner& c : cube.corners) {
      ASSERT_EQ(c.inCluster, 0);
      ASSERT_TRUE(std::isfinite(c.velocity.x) && std::isfinite(c.velocity.z));
    }
  }
  const JellyCorner& top = word.cubes[0].corners[3];  // (0.5, 0.5, 0.5)
  const Vector3 away = top.position - burst;
  EXPECT_NEAR(top.velocity.z, away.z / away.LengthSquared() * 20.0f, 1e-5f);
  EXPECT_EQ(word.cubes[2].corners[0].velocity.z, 0.0f);
  EXPECT_NEAR(word.cubes[0].springs[0].restLength, 2.5f, 1e-3f);
  // A second burst kicks again and swells the cubes again.
  word.Explode(20.0f, burst);
  EXPECT_NEAR(word.cubes[0].springs[0].restLength, 6.25f, 1e-3f);

  word.Tick(water, pool);
  EXPECT_FLOAT_EQ(word.fade, 0.98f);
  EXPECT_NEAR(word.cubes[0].springs[0].restLength, 6.25f * 0.93f, 1e-3f);
  word.Tick(water, pool);
  EXPECT_FLOAT_EQ(word.fade, 0.98f * 0.98f);

  // The drawn colour carries the fade; the corners move on their own now.
  RecordingRenderer recorder(640, 480);
  owner.camera.eye = {0.0f, -40.0f, 30.0f};
  owner.camera.target = {0.0f, 0.0f, -10.0f};
  owner.camera.Aim();
  word.Draw();
  const auto fans = DrawsOfType(recorder.device, D3DPT_TRIANGLEFAN);
  ASSERT_EQ(fans.size(), 18u);
  EXPECT_EQ(fans[0]->vertices[0].color >> 24, static_cast<uint32_t>(0.98f * 0.98f * 255.0f));
}

TEST_F(JellyWordTest, DrawLightsClustersAtTheirPuffedPositionAndUsesThemForMembers) {
  RecordingRenderer recorder(640, 480);
  owner.camera.eye = {0.0f, -40.0f, 30.0f};
  owner.camera.target = {0.0f, 0.0f, 0.0f};
  owner.camera.Aim();
  JellyWord word(owner, std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}}, identity);
  word.Draw();
  const auto fans = DrawsOfType(recorder.device, D3DPT_TRIANGLEFAN);
  ASSERT_EQ(fans.size(), 10u);
  // The first cube's face 0 is (0, 1, 3, 2); corners 3 and 2 are clustered with the second cube.
  const JellyCube& first = word.cubes[0];
  const CornerCluster& shared = *first.corners[3].cluster;
  EXPECT_EQ(fans[0]->vertices[2].sx, shared.lit.screen.sx);
  EXPECT_EQ(fans[0]->vertices[0].sx, first.corners[0].lit.screen.sx);
  // The cluster's normal is the mean of its members' and it is drawn half a unit out along it.
  EXPECT_NEAR(shared.normal.LengthSquared(), 1.0f, 1e-3f);
  const Vector3 puffed = shared.position + shared.normal * 0.5f;
  EXPECT_NEAR(shared.drawPosition.z, puffed.z, 1e-5f);
  EXPECT_GT(shared.drawPosition.z, shared.position.z);
  // Opaque before any burst; alpha 255 from fade 1.
  EXPECT_EQ(fans[0]->vertices[0].color >> 24, 255u);
}

// A word lies face up and, turned for a camera anywhere round the pool, reads on the screen
// left to right with its letters' tops above their feet: never mirrored nor upside down.
TEST_F(JellyWordTest, AWordTurnedForTheCameraReadsTheRightWayRound) {
  const std::vector<uint8_t> font = Font({{'A', 0, 0}, {'A', 11, 0}, {'B', 5, 3}});
  for (const float azimuth : {0.0f, 100.0f, 200.0f, 300.0f}) {
    FillRandomTable();
    JellyWord word(owner, "AB", font.data());
    ASSERT_EQ(word.CubeCount(), 3u);
    EXPECT_GT(Matrix34::TransformVector(word.rotation, {0.0f, 0.0f, 1.0f}).z, 0.96f);
    const float a = azimuth * 3.14159265f / 180.0f;
    owner.camera.eye = {40.0f * std::cos(a), 40.0f * std::sin(a), 30.0f};
    owner.camera.upHint = {0.0f, 0.0f, 1.0f};
    owner.camera.Aim();
    word.TurnToReadAlong(owner.camera.right, owner.camera.forward);
    // Camera coordinates: x grows to the right of the screen, y down it, z into it.
    auto onScreen = [&](int cube) {
      Vector3 sum;
      for (const JellyCorner& c : word.cubes[cube].corners) sum += c.position * 0.125f;
      const Vector3 p = owner.camera.ToCamera(sum);
      return Vector3{p.x / p.z, p.y / p.z, p.z};
    };
    const Vector3 top = onScreen(0), foot = onScreen(1), b = onScreen(2);
    EXPECT_GT(b.x, top.x) << "mirrored from azimuth " << azimuth;
    EXPECT_LT(top.y, foot.y) << "upside down from azimuth " << azimuth;
    EXPECT_LT(std::fabs(top.x - foot.x), 0.5f * (foot.y - top.y)) << azimuth;
  }
}

}  // namespace
