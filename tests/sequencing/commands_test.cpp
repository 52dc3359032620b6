#include "sequencing/commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "sequencing/effect.h"
#include "sequencing/sequencer.h"

namespace {

class RecordingEffect : public NullEffect {
 public:
  int OnCommand(int command) override {
    commands.push_back(command);
    return 0;
  }
  std::vector<int> commands;
};

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSequencer();
    effectTable.count = kEffectSlots;
    for (auto& effect : effectTable.effects) effect = &nullEffect_;
    effectTable.effects[4] = &recorder_;
  }
  void TearDown() override {
    for (auto& effect : effectTable.effects) effect = nullptr;
    sequencerSettings = SequencerSettings{};
  }

  static void Send(uint32_t command) {
    DispatchCommand(command, 0, 0);
    ApplyHandedOverCommands();
  }

  // Steps until the ramp goes inactive (or n steps); returns the steps taken.
  static int StepsUntilInactive(const Ramp& ramp, int limit) {
    for (int i = 1; i <= limit; ++i) {
      UpdateGlobalFades();
      if (ramp.active == 0) return i;
    }
    return -1;
  }

  NullEffect nullEffect_;
  RecordingEffect recorder_;
};

}  // namespace

TEST_F(CommandsTest, SwitchesBelowTheEffectCountOnly) {
  Send(4);
  EXPECT_EQ(currentEffect.load(), 4u);
  EXPECT_EQ(pendingActivations.load(), 1u);
  EXPECT_EQ(tickPending.load(), 2u);
  for (uint32_t ignored : {10u, 31u}) Send(ignored);
  EXPECT_EQ(currentEffect.load(), 4u);
  Send(4);  // switching to the current effect counts as a switch
  EXPECT_EQ(pendingActivations.load(), 2u);
}

TEST_F(CommandsTest, CommandsFrom64ReachOnlyTheCurrentEffect) {
  Send(70);  // effect 0 is current: the null effect ignores it
  EXPECT_TRUE(recorder_.commands.empty());
  Send(4);
  Send(64);
  Send(200);
  EXPECT_EQ(recorder_.commands, (std::vector<int>{64, 200}));
}

TEST_F(CommandsTest, CommandsAreAppliedOnlyWhenHandedOver) {
  DispatchCommand(4, 0, 0);
  DispatchCommand(32, 0, 0);
  EXPECT_EQ(currentEffect.load(), 0u);
  EXPECT_EQ(fadeRamp.active, 0);
  ApplyHandedOverCommands();
  EXPECT_EQ(currentEffect.load(), 4u);
  EXPECT_EQ(fadeRamp.active, 1);
}

TEST_F(CommandsTest, RampCourses) {
  struct Case {
    uint32_t command;
    const Ramp* ramp;
    // -1: the ramp holds its end state. The counts are those of single-precision sums: twenty
    // steps of 0.05f come to just above 1 and end the fade, where exact arithmetic would need 21.
    int stepsToEnd;
    float endValue;
  };
  const Case cases[] = {
      {32, &fadeRamp, 20, 1.0f},  {33, &fadeRamp, -1, 0.0f},    {34, &fadeRamp, 51, 1.0f},
      {36, &fadeRamp, 10, 1.0f},  {37, &fadeRamp, -1, 0.0f},    {38, &flashRamp, -1, 1.0f},
      {39, &flashRamp, 17, 0.0f}, {41, &flashRamp, 25, 0.0f},   {43, &flashRamp, 51, 0.0f},
      {56, &zoomRamp, -1, 0.4f},  {58, &stretchRamp, -1, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ResetSequencer();
    Send(c.command);
    const int steps = StepsUntilInactive(*c.ramp, 200);
    EXPECT_EQ(steps, c.stepsToEnd);
    EXPECT_FLOAT_EQ(c.ramp->value, c.endValue);
  }
}

// Where each ramp starts and how fast it moves: a fade to black that never starts or crawls at
// another pace leaves the picture wrong for seconds, though it ends in the same place.
TEST_F(CommandsTest, EveryRampCommandStartsWhereAndMovesAsFastAsItShould) {
  struct Case {
    uint32_t command;
    const Ramp* ramp;
    float start, step;
  };
  const Case cases[] = {
      {32, &fadeRamp, 0.0f, 0.05f},  {33, &fadeRamp, 1.0f, -0.05f},
      {34, &fadeRamp, 0.0f, 0.02f},  {35, &fadeRamp, 1.0f, -0.02f},
      {36, &fadeRamp, 0.0f, 0.1f},   {37, &fadeRamp, 1.0f, -0.1f},
      {38, &flashRamp, 0.0f, 0.06f}, {39, &flashRamp, 1.0f, -0.06f},
      {40, &flashRamp, 0.0f, 0.04f}, {41, &flashRamp, 1.0f, -0.04f},
      {42, &flashRamp, 0.0f, 0.02f}, {43, &flashRamp, 1.0f, -0.02f},
      {56, &zoomRamp, 1.0f, -0.04f}, {58, &stretchRamp, 1.0f, -0.04f},
  };
  constexpr int kSteps = 5;  // short of every ramp's end
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ResetSequencer();
    Send(c.command);
    EXPECT_EQ(c.ramp->active, 1);
    EXPECT_FLOAT_EQ(c.ramp->value, c.start);
    for (int i = 0; i < kSteps; ++i) UpdateGlobalFades();
    EXPECT_NEAR(c.ramp->value, c.start + kSteps * c.step, 1e-5f);
  }
}

TEST_F(CommandsTest, ZoomReleaseWithoutZoomStartsAtTheFastestRate) {
  Send(57);
  UpdateGlobalFades();
  EXPECT_FLOAT_EQ(zoomRamp.value, 0.4f);  // 0 + 0.04 is lifted to 0.4 at once
  EXPECT_EQ(zoomRamp.active, 1);
  const int steps = StepsUntilInactive(zoomRamp, 100);
  EXPECT_EQ(steps, 15);
  EXPECT_FLOAT_EQ(zoomRamp.value, 0.95f);
}

TEST_F(CommandsTest, StretchReleaseSlowsDownFromWhereTheWideningIs) {
  Send(58);
  for (int k = 0; k < 6; ++k) UpdateGlobalFades();
  const float reached = stretchRamp.value;
  ASSERT_NEAR(reached, 0.76f, 1e-4f);
  Send(59);
  EXPECT_FLOAT_EQ(stretchRamp.value, reached);
  EXPECT_EQ(StepsUntilInactive(stretchRamp, 100), 7);
  EXPECT_FLOAT_EQ(stretchRamp.value, 0.95f);
  // Alone, the release starts at the fastest rate.
  ResetSequencer();
  Send(59);
  EXPECT_FLOAT_EQ(stretchRamp.value, 0.1f);
  EXPECT_EQ(StepsUntilInactive(stretchRamp, 100), 23);
}

TEST_F(CommandsTest, FadeOutTwiceKeepsItsPace) {
  Send(55);
  for (int i = 0; i < 10; ++i) UpdateGlobalFades();
  const float value = musicRamp.value;
  Send(55);
  EXPECT_FLOAT_EQ(musicRamp.value, value);
  EXPECT_NEAR(value, 1.0f - 10 * 0.017f, 1e-5);
}

TEST_F(CommandsTest, FadeInAfterFadeToBlackStartsFromBlack) {
  Send(33);
  for (int i = 0; i < 30; ++i) UpdateGlobalFades();
  EXPECT_FLOAT_EQ(fadeRamp.value, 0.0f);
  EXPECT_EQ(fadeRamp.active, 1);
  Send(32);
  EXPECT_EQ(StepsUntilInactive(fadeRamp, 100), 20);
}

TEST_F(CommandsTest, SoloEffectIgnoresSwitchesAndRampsButNotTheKey) {
  sequencerSettings.soloEffect = 4;
  DispatchSoloEffect(4);
  ApplyHandedOverCommands();
  EXPECT_EQ(currentEffect.load(), 4u);
  Send(1);
  Send(33);
  EXPECT_EQ(currentEffect.load(), 4u);
  EXPECT_EQ(fadeRamp.active, 0);
  Send(150);
  EXPECT_EQ(recorder_.commands, std::vector<int>{150});
  DispatchCommand(55, 0, 0, CommandSource::kKey);
  ApplyHandedOverCommands();
  EXPECT_EQ(musicRamp.active, 1);
}
