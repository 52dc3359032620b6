/*
 * Checks the u, v, shade and glow that a DeformCaster computes for a grid of rays in each of its
 * modes. A test sets mode, phase, offsets and angle through the setters, calls CastAll and reads
 * the samples array, which changes only at that call. Expected values are worked out from the ray
 * directions, or taken from a plain TunnelCaster with the same settings for the tube. Advance is
 * tested apart from casting: it moves the parameters by their speeds and must be reversible.
 */
#include "effects/deform/deform_caster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kGrid = TunnelCaster::kGridSize;
// Samples lie row by row, so this is row 16, column 16, where the ray points straight ahead.
constexpr int kCentre = 16 * kGrid + 16;

TEST(DeformCaster, StartsAsTheWarpWithItsOwnSpeeds) {
  const DeformCaster caster;
  EXPECT_EQ(caster.mode, DeformCaster::kWarp);
  EXPECT_EQ(caster.phase, 0.0f);
  EXPECT_EQ(caster.uOffset, 0.0f);
  EXPECT_EQ(caster.angle, 0.0f);
  EXPECT_FLOAT_EQ(caster.phaseSpeed, 0.01f);
  EXPECT_FLOAT_EQ(caster.uSpeed, 0.015f);
  EXPECT_FLOAT_EQ(caster.angleSpeed, 0.01f);
  EXPECT_FLOAT_EQ(caster.radius, 3.5f);
}

TEST(DeformCaster, RotozoomAtPhaseZeroCollapsesToOneTexel) {
  DeformCaster caster;
  caster.SetMode(DeformCaster::kRotozoom);
  // Phase is the zoom factor here, and a new caster has it at 0. Every ray is multiplied by zero,
  // so no angle can move the result.
  for (const float angle : {0.0f, 1.3f, -40.0f}) {
    caster.SetAngle(angle);
    caster.CastAll();
    for (const TunnelSample& s : caster.samples) {
      ASSERT_EQ(s.u, 0.0f);
      ASSERT_EQ(s.v, 0.0f);
      ASSERT_EQ(s.shade, 0.0f);
      ASSERT_EQ(s.glow, 0.0f);
    }
  }
}

TEST(DeformCaster, RotozoomScalesAndTurnsTheRay) {
  DeformCaster caster;
  caster.SetMode(DeformCaster::kRotozoom);
  caster.SetPhase(2.0f);
  caster.CastAll();
  // Sample 31 is row 0, column 31. It lies off both axes, so u and v are both put to the test,
  // while the centre ray gives 0 at any zoom.
  const Vector3& corner = caster.Ray(0, 31);
  EXPECT_FLOAT_EQ(caster.samples[31].u, 2.0f * corner.x);
  EXPECT_FLOAT_EQ(caster.samples[31].v, 2.0f * corner.y);
  EXPECT_EQ(caster.samples[kCentre].u, 0.0f);

  // The same angle turns the rays by degrees and the picture by radians; the length of (u, v)
  // is the zoom times the length of the turned ray's (x, y).
  caster.SetAngle(1.0f);
  caster.CastAll();
  const float turn = 1.0f * 0.017453333f;
  // The ray turns about the y axis: x takes in part of z, and y stays as it was.
  const float x = corner.x * std::cos(turn) + corner.z * std::sin(turn);
  const float y = corner.y;
  const TunnelSample& s = caster.samples[31];
  // Turning the picture doesn't change the length of (u, v), so this line checks the zoom and the
  // ray's turn alone. The next one checks the picture's own turn, 1 radian.
  EXPECT_NEAR(std::hypot(s.u, s.v), 2.0f * std::hypot(x, y), 1e-6f);
  EXPECT_NEAR(std::atan2(s.v, s.u) - std::atan2(y, x), 1.0f, 1e-5f);
}

TEST(DeformCaster, AnalyticSurfacesAlongTheCentreRay) {
  // The centre ray is (0, 0, 1), or (1, 0, 0) once turned by 90 degrees.
  struct Case {
    int32_t mode;
    float angle;
    float uOffset;
    float u, v, glow;
  };
  // The sines and cosines take radians. At 90 degrees the ray's x goes from 0 to 1, which adds to
  // the terms that use it: in the waves, u goes from 4 sin(0.7) to 4 sin(0.7 + 1).
  const Case cases[] = {
      {DeformCaster::kWarp, 0.0f, 0.7f, std::cos(0.7f), 1.0f, 0.0f},
      {DeformCaster::kWarp, 90.0f, 0.7f, std::sin(35.0f) + std::cos(0.7f), 1.0f, 0.0f},
      {DeformCaster::kWaves, 0.0f, 0.7f, 4.0f * std::sin(0.7f), 4.0f * std::sin(0.7f), 1.0f},
      {DeformCaster::kWaves, 90.0f, 0.7f, 4.0f * std::sin(1.7f), 4.0f * std::sin(0.7f) + 10.0f,
       std::cos(54.0f * 0.7f)},
  };
  for (const Case& c : cases) {
    DeformCaster caster;
    caster.SetMode(c.mode);
    caster.SetAngle(c.angle);
    caster.SetUOffset(c.uOffset);
    caster.CastAll();
    const TunnelSample& s = caster.samples[kCentre];
    EXPECT_NEAR(s.u, c.u, 1e-3f) << c.mode << " " << c.angle;
    EXPECT_NEAR(s.v, c.v, 1e-3f) << c.mode << " " << c.angle;
    EXPECT_NEAR(s.glow, c.glow, 1e-3f) << c.mode << " " << c.angle;
    EXPECT_EQ(s.shade, 0.0f);
  }
}

TEST(DeformCaster, WavesGlowStaysBetweenMinusOneAndOne) {
  DeformCaster caster;
  caster.SetMode(DeformCaster::kWaves);
  caster.SetUOffset(19.5f);
  caster.CastAll();
  // Each bound starts at the opposite limit, so a glow outside the range still replaces one of
  // them and is caught.
  float lowest = 1.0f;
  float highest = -1.0f;
  for (const TunnelSample& s : caster.samples) {
    lowest = std::min(lowest, s.glow);
    highest = std::max(highest, s.glow);
  }
  EXPECT_GE(lowest, -1.0f);
  EXPECT_LE(highest, 1.0f);
  EXPECT_LT(lowest, -0.5f);  // the pattern really waves
  EXPECT_GT(highest, 0.5f);
}

TEST(DeformCaster, TubeIsTheTunnelCastWithItsOwnScroll) {
  TunnelMotion motion{0.3f, 1.25f, 0.0f};
  TunnelCaster tunnel{motion};
  DeformCaster caster;
  caster.SetMode(DeformCaster::kTube);
  caster.SetPhase(0.3f);
  caster.SetUOffset(1.25f);
  caster.SetVOffset(0.125f);
  // Both casters are set through the base type, so they get identical wobble, glow point and
  // twist. Only vOffset differs, and it must appear as 0.125 added to every v that hits.
  for (TunnelCaster* c : {static_cast<TunnelCaster*>(&caster), &tunnel}) {
    c->wobble = 0.5f;
    c->SetGlowPoint(0.0f, 0.0f, 1500.0f);
    c->SetTwist(0.2f);
  }
  tunnel.CastAll();
  caster.CastAll();
  // The eye on the axis: the centre ray runs along it and misses.
  EXPECT_EQ(caster.samples[kCentre].u, 0.0f);
  EXPECT_EQ(caster.samples[kCentre].v, 0.0f);
  EXPECT_EQ(caster.samples[kCentre].shade, 1.0f);
  EXPECT_EQ(caster.samples[kCentre].glow, 1.0f);
  for (int i = 0; i < TunnelCaster::kSampleCount; ++i) {
    // The centre ray misses the wall and keeps v at 0 without the offset, so the comparison would
    // fail there.
    if (i == kCentre) continue;
    ASSERT_FLOAT_EQ(caster.samples[i].u, tunnel.samples[i].u) << i;
    ASSERT_NEAR(caster.samples[i].v, tunnel.samples[i].v + 0.125f, 1e-6f) << i;
    ASSERT_FLOAT_EQ(caster.samples[i].shade, tunnel.samples[i].shade) << i;
    ASSERT_FLOAT_EQ(caster.samples[i].glow, tunnel.samples[i].glow) << i;
  }
}

TEST(DeformCaster, UnknownModeLeavesTheSamples) {
  DeformCaster caster;
  // The values are put in by hand, so any write by CastAll in an unknown mode would show.
  for (TunnelSample& s : caster.samples) s = {0.5f, 0.25f, 0.125f, 2.0f};
  for (const int32_t mode : {-1, 4, 99}) {
    caster.SetMode(mode);
    caster.CastAll();
    EXPECT_EQ(caster.samples[7].u, 0.5f);
    EXPECT_EQ(caster.samples[kCentre].glow, 2.0f);
  }
}

TEST(DeformCaster, AdvanceThereAndBackReturnsWhereItWas) {
  DeformCaster caster;
  caster.SetPhase(100.0f);
  caster.SetUOffset(5.0f);
  caster.SetAngle(-12.0f);
  caster.SetPhaseSpeed(-1.55f);
  caster.SetUSpeed(0.015f);
  caster.SetAngleSpeed(0.04f);
  caster.Advance(2.0f);
  // Two steps at -1.55 each take 3.1 off the phase.
  EXPECT_FLOAT_EQ(caster.phase, 100.0f - 3.1f);
  EXPECT_FLOAT_EQ(caster.uOffset, 5.03f);
  EXPECT_FLOAT_EQ(caster.angle, -11.92f);
  for (const float dt : {0.5f, 1.0f, 37.3f}) {
    const DeformCaster before = caster;
    // Three times the step forward and back is the move the effect's second layer depends on. The
    // check between the calls makes sure the phase really moved.
    caster.Advance(3.0f * dt);
    EXPECT_NE(caster.phase, before.phase);
    caster.Advance(-3.0f * dt);
    EXPECT_NEAR(caster.phase, before.phase, 1e-4f);
    EXPECT_NEAR(caster.uOffset, before.uOffset, 1e-5f);
    EXPECT_NEAR(caster.angle, before.angle, 1e-5f);
    EXPECT_EQ(caster.vOffset, before.vOffset);
  }
}

}  // namespace
