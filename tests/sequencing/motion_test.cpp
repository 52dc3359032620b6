#include "sequencing/motion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "math/vector3.h"
#include "sequencing/commands.h"
#include "sequencing/sequencer.h"

namespace {

struct AlphaCase {
  double frameMs;
  double stepMs;
  double frameLengthMs;
  float alpha;
};

// The frame's place between the last two steps: its time since the last step over the 38 ms,
// clamped; a frame as long as a step or longer (slow motion) and a frame before any step draw
// the last step.
TEST(FrameAlpha, TimeSinceTheLastStepOverTheStep) {
  const AlphaCase cases[] = {
      {1000.0, 1000.0, 16.7, 0.0f},          {1019.0, 1000.0, 16.7, 0.5f},
      {1037.0, 1000.0, 16.7, 37.0f / 38.0f}, {1038.0, 1000.0, 16.7, 1.0f},
      {1200.0, 1000.0, 16.7, 1.0f},          {990.0, 1000.0, 16.7, 0.0f},
      {1019.0, 1000.0, 38.0, 1.0f},          {1019.0, 1000.0, 41.7, 1.0f},
      {1019.0, 1000.0, 37.0, 0.5f},          {5.0, -1e18, 16.7, 1.0f},
  };
  for (const AlphaCase& c : cases) {
    EXPECT_FLOAT_EQ(AlphaAt(c.frameMs, c.stepMs, c.frameLengthMs), c.alpha)
        << c.frameMs << " " << c.stepMs << " " << c.frameLengthMs;
  }
}

// The ends are the two states themselves, bit for bit, whatever rounding the blend does between.
TEST(Blend, EndsAreTheStatesThemselves) {
  const float a = 0.1f;
  const float b = 0.7f;
  EXPECT_EQ(Mix(a, b, 1.0f), b);
  EXPECT_EQ(Mix(a, b, 0.0f), a);
  EXPECT_FLOAT_EQ(Mix(a, b, 0.5f), 0.4f);
  const D3DTLVERTEX va{10.0f, 20.0f, 0.5f, 1.0f, 0xFF000000u, 0xFF102030u, 0.0f, 1.0f};
  const D3DTLVERTEX vb{30.0f, 10.0f, 0.7f, 0.5f, 0x80FF40FFu, 0xFF102030u, 1.0f, 0.0f};
  const D3DTLVERTEX half = MixVertex(va, vb, 0.5f);
  EXPECT_FLOAT_EQ(half.sx, 20.0f);
  EXPECT_FLOAT_EQ(half.sy, 15.0f);
  EXPECT_FLOAT_EQ(half.rhw, 0.75f);
  EXPECT_FLOAT_EQ(half.tu, 0.5f);
  // Each channel on its own: no carry from one into the next.
  EXPECT_EQ(half.color, 0xC0802080u);
  EXPECT_EQ(half.specular, 0xFF102030u);
  EXPECT_EQ(MixVertex(va, vb, 1.0f).color, vb.color);
  EXPECT_EQ(MixVertex(va, vb, 0.0f).sx, va.sx);

  std::vector<D3DTLVERTEX> out;
  const std::vector<D3DTLVERTEX> before = {va, va};
  const std::vector<D3DTLVERTEX> after = {vb, vb};
  EXPECT_EQ(&MixVertices(before, after, 1.0f, out), &after);
  EXPECT_EQ(MixVertices(before, after, 0.5f, out)[1].sx, 20.0f);
  // A change of topology shows at its step.
  const std::vector<D3DTLVERTEX> grown = {vb, vb, vb};
  EXPECT_EQ(&MixVertices(before, grown, 0.5f, out), &grown);
}

TEST(Blend, AnglesTurnTheShorterWay) {
  constexpr float kPi = 3.14159265f;
  const float cases[][4] = {
      // from, to, t, expected
      {0.1f, 0.3f, 0.5f, 0.2f},
      {3.0f, -3.0f, 0.5f, kPi},                // across pi, not through 0
      {-3.0f, 3.0f, 0.5f, -kPi},               // the other way across
      {0.0f, 2.0f * kPi + 0.2f, 0.5f, 0.1f},   // a whole turn more is no turn
      {0.0f, 1.5f * kPi, 0.5f, -0.25f * kPi},  // three quarters one way is a quarter back
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(MixAngle(c[0], c[1], c[2]), c[3], 1e-5f) << c[0] << " to " << c[1];
  }
  EXPECT_EQ(MixAngle(3.0f, -3.0f, 1.0f), -3.0f);
}

// A line turning and moving keeps its shape on the way: its corners keep their distances, its
// centre moves in a straight line and it turns half of the turn at half-way.
TEST(Blend, RigidCornersTurnAndMoveAsOneBody) {
  const Vector3 a[4] = {{-2, 1, 0}, {2, 1, 0}, {2, -1, 0}, {-2, -1, 0}};
  Vector3 b[4];
  const float turn = 1.2f;
  const Vector3 move{3.0f, -1.0f, 0.0f};
  for (int k = 0; k < 4; ++k) {
    b[k] = Vector3{a[k].x * std::cos(turn) - a[k].y * std::sin(turn),
                   a[k].x * std::sin(turn) + a[k].y * std::cos(turn), 0.0f} +
           move;
  }
  Vector3 half[4];
  MixRigidCorners(a, b, 0.5f, half);
  const Vector3 centre = (half[0] + half[1] + half[2] + half[3]) * 0.25f;
  EXPECT_NEAR(centre.x, 1.5f, 1e-5f);
  EXPECT_NEAR(centre.y, -0.5f, 1e-5f);
  EXPECT_NEAR((half[1] - half[0]).Length(), 4.0f, 1e-5f);
  EXPECT_NEAR((half[2] - half[0]).Length(), std::sqrt(20.0f), 1e-5f);
  EXPECT_NEAR(std::atan2(half[1].y - half[0].y, half[1].x - half[0].x), 0.6f, 1e-5f);

  Vector3 start[4];
  MixRigidCorners(a, b, 0.0f, start);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(start[k].x, a[k].x, 1e-5f);
    EXPECT_NEAR(start[k].y, a[k].y, 1e-5f);
  }
  Vector3 end[4];
  MixRigidCorners(a, b, 1.0f, end);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(end[k].x, b[k].x);
}

// After a switch or a cut the first step is drawn as it is: there is nothing on screen to move
// from. Then each step keeps the one before.
TEST(StepHistoryTest, FirstStepAfterACutHasNoMotion) {
  StepHistory<float> history;
  float state = 5.0f;
  auto step = [&](float to) {
    history.Keep(state);
    state = to;
    history.Settle(state);
  };
  EXPECT_FALSE(history.Valid());
  step(6.0f);
  ASSERT_TRUE(history.Valid());
  EXPECT_EQ(history.Previous(), 6.0f);
  step(7.0f);
  EXPECT_EQ(history.Previous(), 6.0f);
  history.Forget();
  step(20.0f);
  EXPECT_EQ(history.Previous(), 20.0f);
  history.Cut(30.0f);
  EXPECT_EQ(history.Previous(), 30.0f);
}

class ShownRampTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSequencer(); }
  void TearDown() override {
    SetFrameAlpha(1.0f);
    ResetSequencer();
  }
  static void Send(uint32_t command) {
    DispatchCommand(command, 0, 0);
    ApplyHandedOverCommands();
  }
};

// A fade runs on between its steps; a command that restarts it shows at once, as set, and is not
// blended from where the ramp was.
TEST_F(ShownRampTest, RampsBlendBetweenStepsAndJumpAtCommands) {
  Send(32);  // fade in from black, 0.05 a step
  SetFrameAlpha(0.5f);
  EXPECT_EQ(ShownRamp(fadeRamp).value, 0.0f);  // no step yet: as set
  UpdateGlobalFades();
  UpdateGlobalFades();
  EXPECT_FLOAT_EQ(ShownRamp(fadeRamp).value, 0.075f);
  SetFrameAlpha(1.0f);
  EXPECT_EQ(ShownRamp(fadeRamp).value, fadeRamp.value);
  SetFrameAlpha(0.0f);
  EXPECT_FLOAT_EQ(ShownRamp(fadeRamp).value, 0.05f);

  Send(33);  // fade to black from 1
  SetFrameAlpha(0.5f);
  EXPECT_EQ(ShownRamp(fadeRamp).value, 1.0f);
  // A flash that ends in a step goes at its step.
  Send(39);
  for (int k = 0; k < 17; ++k) UpdateGlobalFades();
  ASSERT_EQ(flashRamp.active, 0);
  EXPECT_EQ(ShownRamp(flashRamp).active, 0);
}

}  // namespace
