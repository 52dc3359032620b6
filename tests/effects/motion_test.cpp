// Frames between two animation steps, as the device is asked to draw them: at alpha 0 the step
// before exactly, at 1 the last step, half-way every vertex between the two; after a switch the
// first step does not move from a state that was not on screen.
#include "sequencing/motion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/effects_fixture.h"
#include "effects/flag/flag_effect.h"
#include "effects/objects/objects_effect.h"

namespace {

struct DrawnPoint {
  float x;
  float y;
  D3DCOLOR color;
  bool operator==(const DrawnPoint&) const = default;
};

std::vector<DrawnPoint> Drawn(Effect& effect, RecordingRenderer& recorder, float alpha) {
  recorder.device.draws.clear();
  SetFrameAlpha(alpha);
  effect.Render();
  SetFrameAlpha(1.0f);
  std::vector<DrawnPoint> points;
  for (const RecordedDraw& draw : recorder.device.draws) {
    for (const D3DTLVERTEX& v : draw.vertices) points.push_back({v.sx, v.sy, v.color});
  }
  return points;
}

bool Between(float value, float a, float b, float slack) {
  return value >= std::min(a, b) - slack && value <= std::max(a, b) + slack;
}

// Checks the three frames around one step and returns how many points moved in it.
size_t CheckFramesAroundAStep(Effect& effect, RecordingRenderer& recorder, float slack) {
  const std::vector<DrawnPoint> before = Drawn(effect, recorder, 1.0f);
  effect.Tick();
  const std::vector<DrawnPoint> atStart = Drawn(effect, recorder, 0.0f);
  const std::vector<DrawnPoint> halfWay = Drawn(effect, recorder, 0.5f);
  const std::vector<DrawnPoint> after = Drawn(effect, recorder, 1.0f);
  EXPECT_TRUE(atStart == before);
  EXPECT_EQ(halfWay.size(), after.size());
  if (halfWay.size() != after.size() || before.size() != after.size()) return 0;
  size_t moved = 0;
  size_t strictlyBetween = 0;
  for (size_t k = 0; k < after.size(); ++k) {
    EXPECT_TRUE(Between(halfWay[k].x, before[k].x, after[k].x, slack)) << k;
    EXPECT_TRUE(Between(halfWay[k].y, before[k].y, after[k].y, slack)) << k;
    const float dx = after[k].x - before[k].x;
    const float dy = after[k].y - before[k].y;
    if (dx * dx + dy * dy > 4.0f * slack * slack + 1.0f) {
      ++moved;
      // Where a point moves well over the slack, half-way is near the middle.
      const float mx = (before[k].x + after[k].x) / 2;
      const float my = (before[k].y + after[k].y) / 2;
      const float off =
          (halfWay[k].x - mx) * (halfWay[k].x - mx) + (halfWay[k].y - my) * (halfWay[k].y - my);
      if (off < (dx * dx + dy * dy) / 16.0f + 4.0f * slack * slack) ++strictlyBetween;
    }
  }
  EXPECT_EQ(strictlyBetween, moved);
  return moved;
}

TEST(MotionBetweenSteps, FlagClothAndTextLines) {
  RecordingRenderer recorder(640, 480);
  ArchiveFile file{{"parchivo.txt", "3\r\nTITLE\r\nAB CD\r\nEF GH\r\n"}};
  FlagEffect effect(&file.Archive());
  effect.screenWidth = 640;
  effect.screenHeight = 480;
  effect.Activate();
  for (int k = 0; k < 20; ++k) effect.Tick();
  const size_t moved = CheckFramesAroundAStep(effect, recorder, 0.01f);
  // The cloth's 961 vertices wave and the falling lines drop: most points move in a step.
  EXPECT_GT(moved, 500u);
}

TEST(MotionBetweenSteps, SwarmParticles) {
  RecordingRenderer recorder(640, 480);
  ObjectsEffect effect;
  effect.Activate();
  for (int k = 0; k < 10; ++k) effect.Tick();
  // Sprites sit on whole pixels: half-way may round either way.
  const size_t moved = CheckFramesAroundAStep(effect, recorder, 1.0f);
  EXPECT_GT(moved, 100u);
}

// A switch to the effect: its first step is drawn as it is, whatever the frame's alpha.
TEST(MotionBetweenSteps, NoMotionFromBeforeASwitch) {
  RecordingRenderer recorder(640, 480);
  ArchiveFile file{{"parchivo.txt", "2\r\nTITLE\r\nAB\r\n"}};
  FlagEffect effect(&file.Archive());
  effect.screenWidth = 640;
  effect.screenHeight = 480;
  for (int k = 0; k < 5; ++k) effect.Tick();
  effect.Activate();
  effect.Tick();
  EXPECT_TRUE(Drawn(effect, recorder, 0.0f) == Drawn(effect, recorder, 1.0f));
  effect.Tick();
  EXPECT_FALSE(Drawn(effect, recorder, 0.0f) == Drawn(effect, recorder, 1.0f));
}

}  // namespace
