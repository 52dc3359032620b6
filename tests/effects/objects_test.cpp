/*
 * Checks the particle swarm's forces and the effect around it: random set-up, commands, zoom path,
 * spins and copy rectangle. The swarm tests overwrite positions and velocities and zero a strength
 * where needed, so that one force acts alone and its result can be worked out by hand. Tests that
 * depend on random draws reseed the shared generator first, which makes the order and number of
 * draws part of what they check.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/effects_fixture.h"
#include "effects/objects/objects_effect.h"
#include "sequencing/random_table.h"

namespace {

// Moves every particle so far from the centre and from each other that they hardly touch, and
// stills them.
void Scatter(ParticleSwarm& swarm) {
  for (int k = 0; k < ParticleSwarm::kParticleCount; ++k) {
    // Neighbours are 10,000 units apart, so a pair push of 0.2 / (distance + 1) comes to about
    // 0.00002, below the 1e-4 tolerance of the tests that use this.
    swarm.particles[k].worldPosition = {1e6f + 1e4f * static_cast<float>(k), -5e5f, 3e5f};
    swarm.particles[k].velocity = {};
  }
}

TEST(ParticleSwarm, SingleParticleAtTenMovesInward) {
  ObjectsEffect effect;
  ParticleSwarm& swarm = effect.swarm;
  Scatter(swarm);
  swarm.pairRepulsion = 0.0f;
  swarm.particles[0].worldPosition = {10.0f, 0.0f, 0.0f};
  swarm.Update();
  // Out by 2 / 101, in by 10 * 2 * 0.005; then damped by 0.99.
  const float change = 2.0f / 101.0f - 0.1f;
  // The position takes the whole change and only the velocity kept for the next step is damped: x
  // goes from 10 to about 9.9198, leaving a velocity of about -0.0794.
  EXPECT_NEAR(swarm.particles[0].worldPosition.x, 10.0f + change, 1e-4f);
  EXPECT_NEAR(swarm.particles[0].velocity.x, change * 0.99f, 1e-4f);
  EXPECT_EQ(swarm.particles[0].velocity.y, 0.0f);
  // Identity rotation: the view position is the world position.
  EXPECT_EQ(swarm.particles[0].viewPosition.x, swarm.particles[0].worldPosition.x);
}

// Both situations have a distance of zero and so no direction to push in. Dividing by that
// distance would give NaN, which fails these exact comparisons because NaN equals nothing.
TEST(ParticleSwarm, CentreAndCoincidentParticlesFeelNothing) {
  ObjectsEffect effect;
  ParticleSwarm& swarm = effect.swarm;
  for (SwarmParticle& p : swarm.particles) {
    p.worldPosition = {0.0f, 0.0f, 0.0f};
    p.velocity = {};
  }
  swarm.Update();
  for (const SwarmParticle& p : swarm.particles) {
    EXPECT_EQ(p.velocity.LengthSquared(), 0.0f);
    EXPECT_EQ(p.worldPosition.LengthSquared(), 0.0f);
  }
  // With centralStrength at 0 both the outward push and the pull to the middle vanish, so
  // particles away from the centre can show the coincident pair case by itself.
  swarm.centralStrength = 0.0f;
  for (SwarmParticle& p : swarm.particles) p.worldPosition = {3.0f, 4.0f, -2.0f};
  swarm.Update();
  for (const SwarmParticle& p : swarm.particles) {
    EXPECT_EQ(p.velocity.LengthSquared(), 0.0f);
    EXPECT_EQ(p.worldPosition.x, 3.0f);
  }
}

// The two particles are 2 apart, so each gains 0.2 / 3, about 0.0667, and keeps 0.066 after
// damping. Checking both signs catches a pair loop that pushes just one partner.
TEST(ParticleSwarm, PairPushIsEqualAndOpposite) {
  ObjectsEffect effect;
  ParticleSwarm& swarm = effect.swarm;
  Scatter(swarm);
  swarm.centralStrength = 0.0f;
  swarm.particles[3].worldPosition = {1.0f, 0.0f, 0.0f};
  swarm.particles[7].worldPosition = {-1.0f, 0.0f, 0.0f};
  swarm.Update();
  // 0.2 / (2 + 1) each way, then damped.
  EXPECT_NEAR(swarm.particles[3].velocity.x, 0.2f / 3.0f * 0.99f, 1e-4f);
  EXPECT_NEAR(swarm.particles[7].velocity.x, -0.2f / 3.0f * 0.99f, 1e-4f);
}

// The kick is strength / (distance + 1), directed away from the centre: 200 / (9 + 1) = 20 in the
// first case. The second is also 9 away, from a centre off the origin, which shows that the offset
// is taken from the given centre. A particle exactly on the centre gets no kick.
TEST(ParticleSwarm, ExplosionFallsOffWithDistance) {
  struct Case {
    Vector3 position;
    Vector3 centre;
    float strength;
    Vector3 change;
  } cases[] = {
      {{9.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 200.0f, {20.0f, 0.0f, 0.0f}},
      {{0.0f, -5.0f, 0.0f}, {0.0f, 4.0f, 0.0f}, 200.0f, {0.0f, -20.0f, 0.0f}},
      {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, 300.0f, {0.0f, 0.0f, 0.0f}},
  };
  ObjectsEffect effect;
  for (const Case& c : cases) {
    SwarmParticle& p = effect.swarm.particles[0];
    p.worldPosition = c.position;
    p.velocity = {};
    effect.swarm.Explode(c.strength, c.centre);
    EXPECT_NEAR(p.velocity.x, c.change.x, 0.01f);
    EXPECT_NEAR(p.velocity.y, c.change.y, 0.01f);
    EXPECT_NEAR(p.velocity.z, c.change.z, 0.01f);
  }
}

TEST(ParticleSwarm, ParticlesThrownOutTogetherFallBackAtDifferentMoments) {
  // Every particle starts at the same spot at rest: with one spring for all they would move as
  // one and pass through the middle together, a single white point.
  ObjectsEffect effect;
  ParticleSwarm& swarm = effect.swarm;
  swarm.pairRepulsion = 0.0f;
  double mean = 0.0;
  for (SwarmParticle& p : swarm.particles) {
    p.worldPosition = {60.0f, 0.0f, 0.0f};
    p.velocity = {};
    EXPECT_GE(p.springScale, 0.6f);
    EXPECT_LE(p.springScale, 1.4f);
    mean += p.springScale / ParticleSwarm::kParticleCount;
  }
  // A mean near 1 keeps the swarm as a whole on the common spring while single particles differ
  // from it.
  EXPECT_NEAR(mean, 1.0, 0.02);
  // A quarter of the common spring's period: the common one would bring them all to the middle.
  for (int step = 0; step < 16; ++step) swarm.Update();
  // The common spring pulls by 2 * 0.005 = 0.01 of the distance in a step, a rate of about 0.1
  // radians, so a quarter period is about 15.7 steps, hence 16. The spread required below is half
  // the starting distance of 60.
  float nearest = 1e9f, farthest = -1e9f;
  for (const SwarmParticle& p : swarm.particles) {
    nearest = std::min(nearest, p.worldPosition.x);
    farthest = std::max(farthest, p.worldPosition.x);
  }
  EXPECT_GT(farthest - nearest, 30.0f);
}

// A sprite's crowd is itself plus, for each drawn neighbour, a weight falling from 1 on the same
// spot to 0 a whole size away. Up to 6 it keeps full brightness, beyond that it gets 6 / crowd:
// eleven on the spot make 12 and give 0.5, ten at half a size make 1 + 5 = 6 and give 1.
TEST(ParticleSwarm, CrowdedSpritesShareTheLightOfSix) {
  auto at = [](int x, int y) { return ParticleSprite{true, x, y, 20, 20}; };
  struct Case {
    const char* what;
    std::vector<ParticleSprite> others;  // beside the sprite at (100, 100)
    float brightness;
  } cases[] = {
      {"alone", {}, 1.0f},
      {"five on the same spot", std::vector<ParticleSprite>(5, at(100, 100)), 1.0f},
      {"eleven on the same spot", std::vector<ParticleSprite>(11, at(100, 100)), 0.5f},
      // Half a size away a sprite counts half.
      {"ten half their size away", std::vector<ParticleSprite>(10, at(110, 100)), 1.0f},
      {"twenty-two half their size away", std::vector<ParticleSprite>(22, at(100, 110)), 0.5f},
      {"eleven a whole size away", std::vector<ParticleSprite>(11, at(100, 120)), 1.0f},
      {"eleven not drawn", std::vector<ParticleSprite>(11, ParticleSprite{}), 1.0f},
  };
  for (const Case& c : cases) {
    ParticleSprite sprites[ParticleSwarm::kParticleCount] = {};
    sprites[0] = at(100, 100);
    for (size_t k = 0; k < c.others.size(); ++k) sprites[k + 1] = c.others[k];
    // The rest far apart, out of each other's reach.
    for (int k = static_cast<int>(c.others.size()) + 1; k < ParticleSwarm::kParticleCount; ++k) {
      sprites[k] = at(1000 + 50 * k, 2000);
    }
    float brightness[ParticleSwarm::kParticleCount];
    ParticleSwarm::CrowdBrightness(sprites, brightness);
    EXPECT_FLOAT_EQ(brightness[0], c.brightness) << c.what;
    // The last sprite is one of the fillers, 50 from its neighbour against a size of 20, so it
    // must stay at full brightness however crowded the first one is.
    EXPECT_FLOAT_EQ(brightness[ParticleSwarm::kParticleCount - 1], 1.0f) << c.what;
  }
}

TEST(ObjectsEffect, ConstructionDrawsParticlesThenPathPoints) {
  SeedDemoRandom(1234);
  ObjectsEffect effect;
  for (const SwarmParticle& p : effect.swarm.particles) {
    EXPECT_LE(std::fabs(p.worldPosition.x), 100.0f);
    EXPECT_GE(p.size, 100.0f);
    EXPECT_LE(p.size, 270.0f);
    EXPECT_GE(p.blue, 0.0f);
    EXPECT_LE(p.blue, 1.0f);
  }
  // Seven draws per particle (z, y, x, red, green, blue, size), then x and y of each point.
  SeedDemoRandom(1234);
  const float z0 = DemoRandom() * 200.0f / 32767.0f - 100.0f;
  // Starts at 1 because z0 has already used the first draw. One draw more or less in the
  // constructor would shift the control points and fail the checks below.
  for (int k = 1; k < 7 * ParticleSwarm::kParticleCount; ++k) DemoRandom();
  const float x = DemoRandom() / 32767.0f - 0.5f;
  const float y = DemoRandom() / 32767.0f - 0.5f;
  EXPECT_FLOAT_EQ(effect.swarm.particles[0].worldPosition.z, z0);
  EXPECT_FLOAT_EQ(effect.controlPoints[0].x, x);
  EXPECT_FLOAT_EQ(effect.controlPoints[0].y, y);
  EXPECT_EQ(effect.swarm.pairRepulsion, 0.2f);
  EXPECT_EQ(effect.swarm.centralStrength, 2.0f);
  EXPECT_EQ(effect.swarm.damping, 0.99f);
}

TEST(ObjectsEffect, TrailCommandsStepBetweenZeroAndOne) {
  ObjectsEffect effect;
  for (int k = 0; k < 10; ++k) EXPECT_EQ(effect.OnCommand(131), 1);
  // Ten float steps may not add up to exactly 1, so the value may end slightly above it, while the
  // byte must still be 255. Once at 1 or more, a further 131 changes nothing.
  EXPECT_GE(effect.trailAlpha, 1.0f);
  EXPECT_EQ(effect.TrailAlphaByte(), 255);
  const float full = effect.trailAlpha;
  effect.OnCommand(131);
  EXPECT_EQ(effect.trailAlpha, full);
  // Five more steps down than were taken up, so the surplus has to stop at exactly 0.
  for (int k = 0; k < 15; ++k) effect.OnCommand(132);
  EXPECT_EQ(effect.trailAlpha, 0.0f);
  effect.OnCommand(131);
  effect.OnCommand(131);
  EXPECT_GT(effect.trailAlpha, 0.0f);
  effect.OnCommand(130);
  EXPECT_EQ(effect.trailAlpha, 0.0f);
}

TEST(ObjectsEffect, RepulsionCommandCycles) {
  ObjectsEffect effect;
  // The initial 0.2 is not part of the cycle: the first command leaves it for 0.6, and after that
  // 0.1 and 0.6 alternate.
  const float expected[] = {0.6f, 0.1f, 0.6f, 0.1f};
  for (float value : expected) {
    EXPECT_EQ(effect.OnCommand(129), 1);
    EXPECT_EQ(effect.swarm.pairRepulsion, value);
  }
}

TEST(ObjectsEffect, CommandsLookAtTheLowByteOnly) {
  // These include 127 and 133, the neighbours of the handled range 128 to 132. An unhandled
  // command returns 0 and leaves the trail as it was.
  for (int command : {64, 127, 133, 200, 255}) {
    ObjectsEffect effect;
    EXPECT_EQ(effect.OnCommand(command), 0) << command;
    EXPECT_EQ(effect.trailAlpha, 0.0f) << command;
  }
  // 384 has low byte 128: the same draws give the same explosion.
  SeedDemoRandom(5);
  ObjectsEffect plain;
  SeedDemoRandom(5);
  ObjectsEffect high;
  // Equal seeds gave both swarms the same positions; zeroed velocities leave only the explosion to
  // compare. The generator is reseeded before each command because the explosion draws from it
  // too.
  for (ObjectsEffect* effect : {&plain, &high}) {
    for (SwarmParticle& p : effect->swarm.particles) p.velocity = {};
  }
  SeedDemoRandom(99);
  EXPECT_EQ(plain.OnCommand(128), 1);
  SeedDemoRandom(99);
  EXPECT_EQ(high.OnCommand(384), 1);
  for (int k = 0; k < ParticleSwarm::kParticleCount; ++k) {
    EXPECT_EQ(high.swarm.particles[k].velocity.x, plain.swarm.particles[k].velocity.x);
    EXPECT_EQ(high.swarm.particles[k].velocity.z, plain.swarm.particles[k].velocity.z);
  }
  // Strength 100..300 spread over tens of units still gives every particle a kick.
  EXPECT_GT(plain.swarm.particles[5].velocity.Length(), 0.3f);
  EXPECT_EQ(plain.OnCommand(128 + 256 * 7), 1);
}

TEST(ObjectsEffect, ZoomPathIsContinuousAndStaysNearTheMiddle) {
  ObjectsEffect effect;
  for (int segment = 0; segment < ObjectsEffect::kControlPointCount; ++segment) {
    const Vector3 end = effect.ZoomPathPoint(segment, 1.0f);
    const Vector3 next = effect.ZoomPathPoint((segment + 1) % 10, 0.0f);
    EXPECT_NEAR(end.x, next.x, 1e-6f) << segment;
    EXPECT_NEAR(end.y, next.y, 1e-6f) << segment;
  }
  const Vector3* p = effect.controlPoints;
  const Vector3 start = effect.ZoomPathPoint(0, 0.0f);
  // This is a uniform cubic B-spline, whose segments start at weights 1, 4, 1 over 6. The path is
  // closed, so the point before the first is number 9.
  EXPECT_NEAR(start.x, (p[9].x + 4 * p[0].x + p[1].x) / 6, 1e-6f);
  EXPECT_NEAR(start.y, (p[9].y + 4 * p[0].y + p[1].y) / 6, 1e-6f);

  float lastX = 0, lastY = 0;
  for (int tick = 0; tick < 420; ++tick) {
    effect.Tick();
    EXPECT_LE(std::fabs(effect.zoomCentreX - 320.0f), 640 * 0.075f);
    EXPECT_LE(std::fabs(effect.zoomCentreY - 240.0f), 480 * 0.075f);
    if (tick > 0) {
      EXPECT_LT(std::hypot(effect.zoomCentreX - lastX, effect.zoomCentreY - lastY), 3.0f) << tick;
    }
    lastX = effect.zoomCentreX;
    lastY = effect.zoomCentreY;
  }
  // 420 ticks of 40 each: the path has gone round once and is half a segment further on.
  EXPECT_EQ(effect.zoomSegment, 0);
  // 420 * 40 = 16,800 covers 10.5 segments, so a segment takes 1,600, or 40 ticks. One tick moves
  // zoomT by 0.025, and the tolerance allows for being one tick off.
  EXPECT_NEAR(effect.zoomT, 0.5f, 0.03f);
}

TEST(ObjectsEffect, SpinsSwingAndReverse) {
  ObjectsEffect effect;
  bool reversedX = false, reversedZ = false;
  // The flags latch because the two spins need not be reversed on the same tick.
  for (int tick = 0; tick < 1100 && !(reversedX && reversedZ); ++tick) {
    effect.Tick();
    reversedX = reversedX || effect.spinX < 0.0f;
    reversedZ = reversedZ || effect.spinZ > 0.0f;
  }
  EXPECT_TRUE(reversedX);
  EXPECT_TRUE(reversedZ);
  // Exact equality requires the matrix to be rebuilt from the current angles with the factors in
  // this order; one accumulated tick by tick would drift through rounding.
  const Matrix34 expected =
      Matrix34::Multiply(Matrix34::RotationX(effect.angleX), Matrix34::RotationZ(effect.angleZ));
  for (int k = 0; k < 12; ++k) EXPECT_EQ(effect.rotation.m[k], expected.m[k]);
}

// The centre is cut to whole pixels, then 307 and 230 are taken off and added, and the result is
// held within 0..639 and 0..479. For (300.7, 250.9), left is 300 - 307 = -7, held at 0, top is 250
// - 230 = 20, right is 607, and bottom is 480, held at 479.
TEST(ObjectsEffect, CopyRectangleIsClampedToTheScreen) {
  struct Case {
    float cx, cy;
    CopyRect expected;
  } cases[] = {
      {320.0f, 240.0f, {13, 10, 627, 470}},
      {300.7f, 250.9f, {0, 20, 607, 479}},
      {0.0f, 0.0f, {0, 0, 307, 230}},
      {639.0f, 479.0f, {332, 249, 639, 479}},
  };
  for (const Case& c : cases) {
    ObjectsEffect effect;
    effect.zoomCentreX = c.cx;
    effect.zoomCentreY = c.cy;
    const CopyRect r = effect.ZoomCopyRect();
    EXPECT_EQ(r.left, c.expected.left) << c.cx;
    EXPECT_EQ(r.top, c.expected.top) << c.cx;
    EXPECT_EQ(r.right, c.expected.right) << c.cx;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.cx;
  }
}

}  // namespace
