#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/blobs/blob_path.h"
#include "effects/blobs/blob_tunnel_effect.h"
#include "effects/effects_fixture.h"
#include "platform/clock/clock.h"
#include "platform/win32/win32.h"
#include "sequencing/random_table.h"

namespace {

class BlobTunnel : public ::testing::Test {
 protected:
  BlobTunnel() : recorder(640, 480), effect(std::make_unique<BlobTunnelEffect>(grid, tunnel)) {
    // As Init does, without the textures (the recording device makes none).
    SeedDemoRandom(kRandomSeed);
    FillRandomPath(effect->eyePath, BlobTunnelEffect::kEyePathCount);
    effect->screenW = 640.0f;
    effect->screenH = 480.0f;
  }

  // One frame, 30 ms (one animation step) after the last.
  void Frame() {
    effect->lastTick = GetTickCount() - 30;
    effect->Render();
  }

  RecordingRenderer recorder;
  FieldGrid grid{20, 20, 20, 15.5f};
  TunnelCaster tunnel;
  std::unique_ptr<BlobTunnelEffect> effect;
};

TEST_F(BlobTunnel, TubeStripThenBlobsWithTheirStates) {
  Frame();
  ASSERT_EQ(recorder.device.draws.size(), 2u);
  const RecordedDraw& tube = recorder.device.draws[0];
  EXPECT_EQ(tube.type, D3DPT_TRIANGLESTRIP);
  ASSERT_EQ(tube.vertices.size(), 1984u);
  EXPECT_EQ(tube.states.at(D3DRENDERSTATE_WRAPU), 0u);
  EXPECT_EQ(tube.states.at(D3DRENDERSTATE_WRAPV), 1u);
  EXPECT_EQ(tube.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_ALWAYS);
  EXPECT_EQ(tube.states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_MODULATE);

  // Lower vertex first: sample (r + 1, c), then (r, c); the last pair closes the bottom right.
  const TunnelSample* samples = tunnel.Samples();
  struct Case {
    size_t vertex;
    int row, column;
  };
  const Case cases[] = {{0, 1, 0},  {1, 0, 0},      {2, 1, 1},
                        {65, 1, 0}, {1982, 31, 31}, {1983, 30, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    const D3DTLVERTEX& v = tube.vertices[c.vertex];
    const TunnelSample& s = samples[c.row * 32 + c.column];
    EXPECT_FLOAT_EQ(v.sx, 640.0f / 31.0f * c.column);
    EXPECT_FLOAT_EQ(v.sy, 480.0f / 31.0f * c.row);
    EXPECT_EQ(v.sz, 0.8f);
    EXPECT_EQ(v.tu, s.u);
    EXPECT_EQ(v.tv, s.v);
    const uint32_t g = static_cast<uint32_t>(std::clamp(1.0f - s.shade, 0.0f, 1.0f) * 255.0f);
    EXPECT_EQ(v.color, 0xFF000000u | g << 16 | g << 8 | g);
    const float e = std::clamp(1.0f - s.glow, 0.0f, 1.0f);
    EXPECT_EQ((v.specular >> 16) & 0xFFu, static_cast<uint32_t>(e * 255.0f));
    EXPECT_EQ(v.specular & 0xFFu, static_cast<uint32_t>(0.3f * e * 255.0f));
  }

  const RecordedDraw& blobs = recorder.device.draws[1];
  EXPECT_EQ(blobs.type, D3DPT_TRIANGLELIST);
  EXPECT_GT(blobs.vertices.size(), 0u);
  EXPECT_EQ(blobs.states.at(D3DRENDERSTATE_WRAPV), 0u);
  EXPECT_EQ(blobs.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_LESSEQUAL);
  // The blobs follow the eye on screen: at 640 x 480 the offsets are 50 times the eye's x and y,
  // the camera 500 x - 2000, the light leans with x; the flash tints them red.
  const BlobMeshParameters p = effect->MeshParameters();
  EXPECT_EQ(p.focal, 70.0f);
  EXPECT_NEAR(p.camZ, 10.0f * p.offX - 2000.0f, 1e-2f);
  EXPECT_NEAR(p.light.x / p.light.y, 0.3f * p.offX / 10.0f, 1e-4f);
  EXPECT_NEAR(tunnel.origin.x * 50.0f, effect->blobOffX, 1e-4f);
  EXPECT_EQ(p.tint, FlashTint::kRed);
  EXPECT_EQ(p.heightScale, 0.0020833334f);
  const D3DTLVERTEX first = ProjectBlobVertex(grid.Triangles()[0], p);
  EXPECT_EQ(blobs.vertices[0].sx, first.sx);
  EXPECT_EQ(blobs.vertices[0].specular, first.specular);

  // At rest the ring is a third ball: no radius, its full strength.
  EXPECT_EQ(effect->ringRadius, 0.0f);
  EXPECT_EQ(effect->ringStrength, 3.5f);
  EXPECT_EQ(effect->fieldMode, 0);
}

TEST_F(BlobTunnel, RingGrowsThenShrinksToNothing) {
  effect->OnCommand(201);
  int frames = 0;
  while (effect->ringRadius < 4.0f && frames < 100) {
    Frame();
    ++frames;
  }
  EXPECT_NEAR(frames, 58, 1);
  for (int f = 0; f < 5; ++f) Frame();
  EXPECT_NEAR(effect->ringRadius, 4.0f, 0.07f);
  EXPECT_NEAR(effect->ringStrength, 1.2f, 0.04f);
  EXPECT_EQ(effect->pendingCommand, 201);

  effect->OnCommand(0x300 | 202);
  for (int f = 0; f < 400; ++f) Frame();
  EXPECT_LE(effect->ringRadius, 0.0f);
  EXPECT_GT(effect->ringRadius, -0.04f);
  EXPECT_LE(effect->ringStrength, 0.0f);
  EXPECT_GT(effect->ringStrength, -0.01f);
}

TEST_F(BlobTunnel, FieldModesAndTubeTwistFollowTheirCommands) {
  struct Case {
    int command;
    int fieldMode;
  };
  const Case modes[] = {{203, 1}, {204, 3}, {205, 4}};
  for (const Case& c : modes) {
    effect->OnCommand(c.command);
    Frame();
    EXPECT_EQ(effect->fieldMode, c.fieldMode);
  }
  const float targets[] = {0.3f, 0.0f, -0.3f};
  const int commands[] = {207, 208, 209};
  for (int c = 0; c < 3; ++c) {
    effect->OnCommand(commands[c]);
    for (int f = 0; f < 600; ++f) Frame();
    EXPECT_NEAR(tunnel.twist, targets[c], 0.01f) << commands[c];
  }
}

TEST_F(BlobTunnel, FlashSendsTheGlowDownTheTubeByTicks) {
  effect->OnCommand(206);
  Frame();
  EXPECT_EQ(effect->flash, 1000.0f);
  EXPECT_EQ(effect->pendingCommand, BlobTunnelEffect::kNoCommand);
  for (int t = 0; t < 5; ++t) effect->Tick();
  Frame();
  EXPECT_EQ(effect->flash, 500.0f);
  EXPECT_EQ(tunnel.glowPoint.z, 500.0f);
  for (int t = 0; t < 30; ++t) effect->Tick();
  EXPECT_EQ(effect->flash, -1000.0f);
}

TEST_F(BlobTunnel, UnknownCommandStaysPendingAndActivateSetsTheStates) {
  effect->OnCommand(0x1FF);
  Frame();
  EXPECT_EQ(effect->pendingCommand, 0xFF);
  EXPECT_EQ(effect->ringMode, 0);
  EXPECT_EQ(effect->fieldMode, 0);
  EXPECT_EQ(effect->springTarget, 0.0f);
  effect->Activate();
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_SPECULARENABLE), 1u);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
}

// In a wide mode the balls and the ring keep the shape and the place they have in the 4:3 mode of
// the same height, with the frame widened about its middle, and the tube shows more at the sides
// with the same vertical view.
TEST_F(BlobTunnel, ABallKeepsItsShapeInWideModes) {
  // The blobs move by the time since the last frame and draw between steps by the time's
  // fraction: on a clock that stands still between a frame's start and its drawing, every render
  // sees the same 30 ms, however slow the machine (a sanitizer build, a loaded one).
  platform::clock::UseVirtualClock(60);
  platform::clock::SetVirtualNow(10000.0);
  struct ClockBack {
    ~ClockBack() { platform::clock::Reset(); }
  } clockBack;
  struct Mode {
    float w, h;
  };
  auto render = [&](const Mode& mode) {
    SeedDemoRandom(kRandomSeed);
    effect = std::make_unique<BlobTunnelEffect>(grid, tunnel);
    FillRandomPath(effect->eyePath, BlobTunnelEffect::kEyePathCount);
    effect->UseScreen(mode.w, mode.h);
    recorder.device.draws.clear();
    for (int f = 0; f < 40; ++f) Frame();  // the eye well off the axis
    EXPECT_GT(std::fabs(effect->blobOffX), 5.0f);
    return recorder.device.draws.back().vertices;
  };
  // Horizontal over vertical spread of the tube's rays per pixel of the frame.
  auto tubeAspect = [&](const Mode& mode) {
    const Vector3& across = tunnel.Ray(16, 0);
    const Vector3& down = tunnel.Ray(0, 16);
    return (std::fabs(across.x / across.z) / mode.w) / (std::fabs(down.y / down.z) / mode.h);
  };
  render({640, 480});
  const float referenceTube = tubeAspect({640, 480});
  struct Pair {
    Mode wide, square;
  };
  for (const Pair& pair : {Pair{{1280, 720}, {960, 720}}, Pair{{1920, 1080}, {1440, 1080}},
                           Pair{{854, 480}, {640, 480}}}) {
    SCOPED_TRACE(testing::Message() << pair.wide.w << "x" << pair.wide.h);
    const std::vector<D3DTLVERTEX> square = render(pair.square);
    const std::vector<D3DTLVERTEX> wide = render(pair.wide);
    EXPECT_NEAR(tubeAspect(pair.wide), referenceTube, 1e-3f * referenceTube);
    ASSERT_EQ(wide.size(), square.size());
    ASSERT_GT(wide.size(), 300u);
    const float shift = (pair.wide.w - pair.square.w) * 0.5f;
    float worst = 0.0f;
    for (size_t v = 0; v < wide.size(); ++v) {
      worst = std::max({worst, std::fabs(wide[v].sx - square[v].sx - shift),
                        std::fabs(wide[v].sy - square[v].sy)});
    }
    EXPECT_LT(worst, 0.01f);
  }
}

TEST(BlobTunnelKeys, EachKeyLoopIsFollowedByItsFirstThreePoints) {
  FieldGrid grid{20, 20, 20, 15.5f};
  TunnelCaster tunnel;
  BlobTunnelEffect effect(grid, tunnel);
  for (int b = 0; b < 3; ++b) {
    const int count = effect.ballKeyCount[b];
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(effect.ballKeys[b][count + k].x, effect.ballKeys[b][k].x);
      EXPECT_EQ(effect.ballKeys[b][count + k].z, effect.ballKeys[b][k].z);
    }
  }
  EXPECT_EQ(effect.ballKeys[1][2].y, 4.0f);
  EXPECT_EQ(effect.ballKeys[2][1].x, 17.0f);
}

}  // namespace
