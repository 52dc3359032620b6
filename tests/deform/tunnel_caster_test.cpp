#include "effects/blobs/tunnel_caster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kCentre = 16 * TunnelCaster::kGridSize + 16;
constexpr double kPi = 3.1416;  // the caster's own pi

class TunnelCasterTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShared(); }
  void TearDown() override { ResetShared(); }
  void ResetShared() { motion = {}; }
  // The wall point a sample names, rebuilt from its texture coordinates (no wobble, no twist).
  Vector3 WallPoint(const TunnelSample& s, float radius) {
    const double z = (s.u - motion.uOffset) * 512.0;
    const double theta = (s.v * 2.0 - 1.0) * kPi;
    return {static_cast<float>(radius * std::cos(theta)),
            static_cast<float>(radius * std::sin(theta)), static_cast<float>(z)};
  }
  // Fills every sample with a marker value, to see which ones a cast leaves alone.
  static void Mark(TunnelCaster& caster) {
    for (TunnelSample& s : caster.samples) s = {-7.0f, -7.0f, -7.0f, -7.0f};
  }
  TunnelMotion motion;
  TunnelCaster caster{motion};
};

TEST_F(TunnelCasterTest, RaysAreUnitAndPointIntoTheScreen) {
  EXPECT_FLOAT_EQ(caster.radius, 3.5f);
  const Vector3& centre = caster.Ray(16, 16);
  EXPECT_EQ(centre.x, 0.0f);
  EXPECT_EQ(centre.y, 0.0f);
  EXPECT_EQ(centre.z, 1.0f);
  const Vector3& topLeft = caster.Ray(0, 0);
  EXPECT_NEAR(topLeft.Length(), 1.0f, 1e-6f);
  EXPECT_LT(topLeft.x, 0.0f);  // column 0 is the left edge
  EXPECT_GT(topLeft.y, 0.0f);  // row 0 is the top
  EXPECT_NEAR(topLeft.x / topLeft.z, -16.0f / 500.0f, 1e-6f);
}

TEST_F(TunnelCasterTest, CentreRayMissesAsABlackPoint) {
  Mark(caster);
  caster.CastAll();
  const TunnelSample& s = caster.Samples()[kCentre];
  EXPECT_EQ(s.u, 0.0f);
  EXPECT_EQ(s.v, 0.0f);
  EXPECT_EQ(s.shade, 1.0f);
  EXPECT_EQ(s.glow, 1.0f);
  // Off the axis the eye still sees the centre ray run along it forever.
  caster.SetOrigin(1.0f, -0.5f, 0.0f);
  caster.CastAll();
  EXPECT_EQ(caster.Samples()[kCentre].shade, 1.0f);
  EXPECT_FALSE(std::isnan(caster.Samples()[kCentre].u));
}

TEST_F(TunnelCasterTest, EyeInsideTheTubeHitsTheWallAheadWithEveryOtherRay) {
  motion.uOffset = 0.25f;
  for (const Vector3 eye : {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, -0.5f, 3.0f)}) {
    caster.SetOrigin(eye.x, eye.y, eye.z);
    Mark(caster);
    caster.CastAll();
    for (int i = 0; i < TunnelCaster::kSampleCount; ++i) {
      if (i == kCentre) continue;
      const TunnelSample& s = caster.Samples()[i];
      ASSERT_NE(s.shade, -7.0f) << "ray " << i << " kept its old sample";
      ASSERT_GE(s.v, 0.0f);
      ASSERT_LE(s.v, 1.0f);
      // The point the sample names lies on the ray, in front of the eye (t = t1 > 0).
      const Vector3 toWall = WallPoint(s, caster.radius) - eye;
      const Vector3& ray = caster.rays[i];
      const float along = Vector3::Dot(toWall, ray);
      ASSERT_GT(along, 0.0f) << "ray " << i;
      const Vector3 off = toWall - ray * along;
      ASSERT_LT(off.Length(), 1e-3f * along + 2e-3f) << "ray " << i;
    }
  }
}

TEST_F(TunnelCasterTest, EyeOutsideSeesTheNearWallAndKeepsRaysThatPointAway) {
  caster.SetOrigin(10.0f, 0.0f, 0.0f);
  caster.SetYaw(-90.0f);  // the centre ray turns towards -x, at the tube
  Mark(caster);
  caster.CastAll();
  const TunnelSample& centre = caster.Samples()[kCentre];
  // Hits the near side at x = 3.5 (t = 6.5), where atan2 is 0 and z is 0.
  EXPECT_NEAR(centre.v, 0.5f, 1e-5f);
  EXPECT_NEAR(centre.u, 0.0f, 1e-5f);
  caster.SetYaw(90.0f);  // now pointing away: both crossings behind the eye
  caster.CastAll();
  EXPECT_NEAR(caster.Samples()[kCentre].v, 0.5f, 1e-5f);
  caster.samples[kCentre] = {-7.0f, -7.0f, -7.0f, -7.0f};
  caster.CastAll();
  EXPECT_EQ(caster.Samples()[kCentre].u, -7.0f);
  EXPECT_EQ(caster.Samples()[kCentre].shade, -7.0f);
}

TEST_F(TunnelCasterTest, GlowAndLampLightByDistance) {
  // The ray of grid point (16, 0) turned by 90 degrees hits (3.5, 0, z); pick distances from it.
  const int index = 16 * TunnelCaster::kGridSize + 0;
  caster.SetYaw(90.0f);
  caster.CastAll();
  const Vector3 wall = WallPoint(caster.Samples()[index], caster.radius);
  EXPECT_NEAR(wall.x, 3.5f, 1e-3f);
  struct Case {
    float glowDistance;
    float lampDistance;
    float shade;
    float glow;
  };
  const Case cases[] = {
      {100.0f, 1e5f, 0.0f, 0.0f},    // inside the full red glow
      {300.0f, 1e5f, 0.0f, 1.0f},    // the glow has faded out
      {800.0f, 1e5f, 0.0f, 3.5f},    // still fully lit
      {1050.0f, 1e5f, 0.5f, 4.75f},  // half way to black
      {1300.0f, 1e5f, 1.0f, 6.0f},   // black
      {1300.0f, 0.0f, 0.0f, 6.0f},   // the lamp lights it again
      {1300.0f, 1000.0f / 6.0f, 0.5f, 6.0f},
  };
  for (const Case& c : cases) {
    caster.SetGlowPoint(wall.x, wall.y, wall.z + c.glowDistance);
    caster.SetLampPoint(wall.x, wall.y - c.lampDistance, wall.z);
    caster.CastAll();
    const TunnelSample& s = caster.Samples()[index];
    EXPECT_NEAR(s.shade, c.shade, 2e-3f) << c.glowDistance << " " << c.lampDistance;
    EXPECT_NEAR(s.glow, c.glow, 2e-3f) << c.glowDistance;
  }
}

TEST_F(TunnelCasterTest, SharedScrollMovesEveryTunnelAndTwistTurnsWithDepth) {
  TunnelCaster other{motion};  // shares the motion
  caster.CastAll();
  const TunnelSample before = caster.Samples()[0];
  caster.Advance(10.0f);
  EXPECT_FLOAT_EQ(motion.phase, 0.1f);
  EXPECT_FLOAT_EQ(motion.uOffset, 0.15f);
  other.CastAll();
  EXPECT_NEAR(other.Samples()[0].u, before.u + 0.15f, 1e-5f);
  EXPECT_NEAR(other.Samples()[0].v, before.v, 1e-6f);

  // Deeper points turn further: v moves by z * 0.003 * twist.
  other.SetTwist(0.5f);
  other.CastAll();
  const float z = (other.Samples()[0].u - motion.uOffset) * 512.0f;
  EXPECT_NEAR(other.Samples()[0].v - before.v, z * 0.0015f, 1e-4f);
}

TEST_F(TunnelCasterTest, WobbleRipplesUAlongX) {
  const int index = 16 * TunnelCaster::kGridSize + 0;
  caster.SetYaw(90.0f);  // hits x = 3.5
  caster.CastAll();
  const float flat = caster.Samples()[index].u;
  caster.wobble = 1.0f;
  motion.phase = 64.0f / 360.0f * 256.0f / 4.0f;  // a quarter turn with x
  caster.CastAll();
  const float expected = std::sin((motion.phase + 3.5f) * 360.0f / 256.0f) * 50.0f / 256.0f;
  EXPECT_NEAR(caster.Samples()[index].u - flat, expected, 1e-4f);
  EXPECT_GT(std::fabs(expected), 0.05f);
}

}  // namespace
