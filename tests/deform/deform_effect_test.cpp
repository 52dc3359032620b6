/*
 * Checks how DeformEffect turns a caster's samples into a textured triangle strip and how commands
 * select its presets. OnCommand only stores a command; RenderFrame steps the caster, applies a
 * pending preset, and draws one or two layers, which the recorder keeps with their vertices and
 * render states. The tests share one caster with the effect, so they can set it up beforehand and
 * read it after a frame. BuildStrip works from the samples as they stand, so CastAll has to come
 * first when the parameters have changed.
 */
#include "effects/deform/deform_effect.h"

#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects_fixture.h"
#include "platform/clock/clock.h"

namespace {

constexpr int kGrid = TunnelCaster::kGridSize;

// Twice the signed area of a screen triangle: positive turns clockwise on a y-down screen.
float Turn(const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& c) {
  // For (0, 0), (1, 0), (0, 1) this gives 1 * 1 - 0 * 0 = 1: right, then down, which is clockwise
  // on the screen.
  return (b.sx - a.sx) * (c.sy - a.sy) - (b.sy - a.sy) * (c.sx - a.sx);
}

// The effect is built on the caster, so the caster is declared first and outlives it. Every test
// gets a fresh set, with preset 200 still waiting for the first frame.
class DeformEffectTest : public ::testing::Test {
 protected:
  RecordingRenderer recorder{640, 480};
  DeformCaster caster;
  DeformEffect effect{caster};
};

TEST_F(DeformEffectTest, FirstFrameAppliesPreset200AndDrawsOneStrip) {
  recorder.device.states[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;  // as effect 5 leaves it
  effect.RenderFrame(4.0f);
  EXPECT_EQ(effect.pendingCommand, 0);
  EXPECT_EQ(caster.mode, DeformCaster::kWarp);
  // Had the preset come before the 4 steps, the phase would be 5 + 4 * 0.01 = 5.04.
  EXPECT_EQ(caster.phase, 5.0f);  // the preset comes after the step
  EXPECT_EQ(caster.uOffset, 5.0f);
  EXPECT_EQ(caster.angle, 0.0f);
  EXPECT_FLOAT_EQ(caster.angleSpeed, -0.02f);
  EXPECT_EQ(effect.layer, 0);

  ASSERT_EQ(recorder.device.draws.size(), 1u);
  const RecordedDraw& draw = recorder.device.draws[0];
  EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draw.vertexFormat, D3DFVF_TLVERTEX);
  // 31 bands between 32 grid rows, each with 32 columns of 2 vertices, make 31 * 64 = 1984.
  ASSERT_EQ(draw.vertices.size(), 1984u);
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_WRAPU), 0u);
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_WRAPV), 1u);
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_ALWAYS);
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
  // One opaque layer needs no blend factors; the specular switch is set once, on activation.
  EXPECT_EQ(draw.states.count(D3DRENDERSTATE_SPECULARENABLE), 0u);
  EXPECT_EQ(draw.states.count(D3DRENDERSTATE_SRCBLEND), 0u);
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_MODULATE);
  // The draw's own record holds the states in force while drawing. These two look at the device
  // afterwards, where wrapping and culling must be back to what they were for the next effect.
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_WRAPV), 0u);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_NONE);

  effect.RenderFrame(2.0f);
  // With the preset in force the second frame moves by its speeds: 2 * -0.02 for the angle, and 2
  // * 0.01 on top of 5 for the phase.
  EXPECT_FLOAT_EQ(caster.angle, -0.04f);
  EXPECT_FLOAT_EQ(caster.phase, 5.02f);
}

TEST_F(DeformEffectTest, ActivationTurnsOffTheSpecularLeftByOtherEffects) {
  recorder.device.states[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
  effect.Activate();
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_SPECULARENABLE), 0u);
}

TEST_F(DeformEffectTest, StripCoversTheScreenRowByRowAndOnlyJoinsTurnBackwards) {
  // At zoom 1 the rotozoom gives each ray's own x and y as u and v, so neighbouring samples differ
  // and a vertex that reads the wrong one is noticed.
  caster.SetMode(DeformCaster::kRotozoom);
  caster.SetPhase(1.0f);
  caster.CastAll();
  effect.BuildStrip();
  const D3DTLVERTEX* v = effect.Strip();
  // Row 0: the lower vertex from grid row 1, then the upper from row 0.
  EXPECT_EQ(v[0].sx, 0.0f);
  // 32 grid lines span the height in 31 equal bands, so the second line lies at 480 / 31 and the
  // last at exactly 480.
  EXPECT_FLOAT_EQ(v[0].sy, 480.0f / 31.0f);
  EXPECT_EQ(v[1].sy, 0.0f);
  EXPECT_EQ(v[0].tu, caster.samples[kGrid].u);
  EXPECT_EQ(v[1].tv, caster.samples[0].v);
  EXPECT_FLOAT_EQ(v[1983].sx, 640.0f);
  EXPECT_FLOAT_EQ(v[1982].sy, 480.0f);
  EXPECT_EQ(v[1982].tu, caster.samples[31 * kGrid + 31].u);
  EXPECT_EQ(v[5].sz, 0.9f);
  EXPECT_EQ(v[5].rhw, 1.0f);

  for (int k = 0; k + 2 < DeformEffect::kStripVertexCount; ++k) {
    // Strips swap the first two vertices of every second triangle.
    const float turn = k % 2 == 0 ? Turn(v[k], v[k + 1], v[k + 2]) : Turn(v[k + 1], v[k], v[k + 2]);
    // Each band has 64 vertices. Triangles 62 and 63 of a band take corners from the next one as
    // the strip runs back to the left edge. They turn counterclockwise, so D3DCULL_CCW drops them;
    // without that culling they would be drawn across the picture.
    const bool joinsRows = k % (2 * kGrid) >= 2 * kGrid - 2;
    if (joinsRows) {
      ASSERT_LT(turn, 0.0f) << k;
    } else {
      ASSERT_GT(turn, 0.0f) << k;
    }
  }
}

TEST_F(DeformEffectTest, ShadeAndGlowBecomeGreyAndRedSpecular) {
  struct Case {
    TunnelSample sample;
    D3DCOLOR color;
    D3DCOLOR specular;
  };
  const Case cases[] = {
      {{0, 0, 0.0f, 0.0f}, 0xFFFFFFFFu, 0xFFFF4C4Cu},  // the analytic surfaces
      {{0, 0, 1.0f, 1.0f}, 0xFF000000u, 0xFF000000u},  // a missed ray: black, no glow
      {{0, 0, 0.5f, 0.5f}, 0xFF7F7F7Fu, 0xFF7F2626u},
      {{0, 0, -2.0f, -1.0f}, 0xFFFFFFFFu, 0xFFFF4C4Cu},  // clamped
      {{0, 0, 3.0f, 7.0f}, 0xFF000000u, 0xFF000000u},
  };
  // The colour falls from white as shade rises: 255 * 0.5 = 127.5 is cut to 0x7F. The specular red
  // falls with glow in the same way, with green and blue at 0.3 of it: 76.5 becomes 0x4C, and
  // 38.25 becomes 0x26.
  for (const Case& c : cases) {
    caster.samples[0] = c.sample;
    effect.BuildStrip();
    // Vertex 1 is the upper left corner of the screen and reads sample 0, the one set above.
    EXPECT_EQ(effect.Strip()[1].color, c.color) << c.sample.shade;
    EXPECT_EQ(effect.Strip()[1].specular, c.specular) << c.sample.glow;
  }
}

TEST_F(DeformEffectTest, PresetsSetTheirSurfaceAndKeepTheRest) {
  struct Case {
    int command;
    int32_t mode;
    float phase, uOffset, vOffset, angleSpeed, phaseSpeed, uSpeed;
    bool tube;
    float glowZ;
    int layer;
    float repeat;
  };
  // Presets 202, 206 and 207 also set wobble and glow point, 207 although its mode is the
  // rotozoom. The others leave those two alone.
  const Case cases[] = {
      {200, 0, 5.0f, 5.0f, 0.0f, -0.02f, 0.01f, -0.015f, false, 0.0f, 0, 1.0f},
      {201, 1, 10.0f, 19.5f, 19.5f, 0.01f, 0.1f, 0.005f, false, 0.0f, 0, 1.0f},
      {202, 2, 0.0f, 0.0f, 0.0f, 0.008f, 0.01f, 0.03f, true, -1000.0f, 0, 2.0f},
      {203, 0, 0.0f, 0.0f, 0.0f, 0.0f, -0.05f, 0.03f, false, 0.0f, 1, 1.0f},
      {204, 3, 0.0f, 5.0f, 0.0f, -0.02f, 0.3f, 0.015f, false, 0.0f, 0, 1.0f},
      {205, 3, 22.0f, 5.0f, 0.0f, 0.04f, -0.36f, 0.015f, false, 0.0f, 0, 1.0f},
      {206, 2, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, -0.01f, true, 1500.0f, 1, 2.0f},
      {207, 3, 24.0f, 0.0f, 0.0f, 0.0f, 0.3f, -0.01f, true, 1500.0f, 1, 1.0f},
  };
  for (const Case& c : cases) {
    // These values differ from what the presets set, so the checks can tell a field that was
    // reset, such as angle and vSpeed, from one that was kept, such as the wobble of 0.25 outside
    // the tube presets.
    caster.SetAngle(33.0f);
    caster.SetVSpeed(9.0f);
    caster.SetWobble(0.25f);
    caster.SetGlowPoint(1.0f, 2.0f, 3.0f);
    effect.layer = 1 - c.layer;
    // 200 | 0x300 is 0x3C8, whose low byte 0xC8 is 200 again.
    EXPECT_EQ(effect.OnCommand(c.command | 0x300), 0);  // only the low byte counts
    recorder.device.draws.clear();
    // A step of zero applies the preset without moving anything, so the fields can be compared
    // exactly.
    effect.RenderFrame(0.0f);
    SCOPED_TRACE(c.command);
    EXPECT_EQ(effect.pendingCommand, 0);
    EXPECT_EQ(caster.mode, c.mode);
    EXPECT_EQ(caster.angle, 0.0f);
    EXPECT_EQ(caster.phase, c.phase);
    EXPECT_EQ(caster.uOffset, c.uOffset);
    EXPECT_EQ(caster.vOffset, c.vOffset);
    EXPECT_FLOAT_EQ(caster.angleSpeed, c.angleSpeed);
    EXPECT_FLOAT_EQ(caster.phaseSpeed, c.phaseSpeed);
    EXPECT_FLOAT_EQ(caster.uSpeed, c.uSpeed);
    EXPECT_EQ(caster.vSpeed, 0.0f);
    EXPECT_EQ(caster.wobble, c.tube ? 0.5f : 0.25f);
    EXPECT_EQ(caster.glowPoint.z, c.tube ? c.glowZ : 3.0f);
    EXPECT_EQ(caster.glowPoint.x, c.tube ? 0.0f : 1.0f);
    EXPECT_EQ(effect.layer, c.layer);
    EXPECT_EQ(recorder.device.draws.size(), 1u + c.layer);
    // The strip lays the picture `repeat` times per unit of the surface's coordinates.
    effect.BuildStrip();
    // The strip has just been rebuilt from the current samples, so the two belong together
    // whichever layer was cast last.
    EXPECT_FLOAT_EQ(effect.Strip()[1].tu, c.repeat * caster.samples[0].u);
    EXPECT_FLOAT_EQ(effect.Strip()[1].tv, c.repeat * caster.samples[0].v);
  }
}

TEST_F(DeformEffectTest, TheTubeKeepsItsFarEndInViewForItsTwoBars) {
  // Turned further, the view ends up on the wall beside the eye, one texel over many pixels.
  effect.OnCommand(202);
  effect.RenderFrame(0.0f);
  // 129 frames of one step turn the angle by 129 * 0.008 = 1.032 in all, and the far end is looked
  // for after each.
  for (int step = 0; step <= 128; ++step) {
    effect.RenderFrame(1.0f);
    // The far end is where the wall lies deepest: the largest u.
    int deepest = 0;
    for (int i = 1; i < kGrid * kGrid; ++i) {
      // A missed ray has u = 0 and so can't win against a wall that was hit. Among equal values
      // the first one stays.
      if (caster.samples[i].u > caster.samples[deepest].u) deepest = i;
    }
    const int column = deepest % kGrid, row = deepest / kGrid;
    // The deepest sample must stay at least 3 grid lines away from every edge of the view: 3 to 28
    // on a grid of 32.
    ASSERT_GT(column, 2) << "step " << step;
    ASSERT_LT(column, kGrid - 3) << "step " << step;
    ASSERT_GT(row, 2) << "step " << step;
    ASSERT_LT(row, kGrid - 3) << "step " << step;
  }
}

TEST_F(DeformEffectTest, OtherCommandsStayPendingAndChangeNothing) {
  effect.RenderFrame(0.0f);  // preset 200
  // 199 and 208 lie just outside the preset range, and 0x1FF is kept as its low byte, 0xFF.
  for (const int command : {199, 208, 64, 0x1FF}) {
    effect.OnCommand(command);
    const DeformCaster before = caster;
    effect.RenderFrame(1.0f);
    effect.RenderFrame(1.0f);
    EXPECT_EQ(effect.pendingCommand, command & 0xFF);
    EXPECT_EQ(caster.mode, before.mode);
    EXPECT_EQ(caster.angleSpeed, before.angleSpeed);
    // A command without a preset doesn't stop the motion: two frames of one step add twice the
    // speed.
    EXPECT_FLOAT_EQ(caster.angle, before.angle + 2.0f * before.angleSpeed);
    EXPECT_FLOAT_EQ(caster.phase, before.phase + 2.0f * before.phaseSpeed);
  }
  // The next preset still lands.
  effect.OnCommand(204);
  effect.RenderFrame(1.0f);
  EXPECT_EQ(caster.mode, DeformCaster::kRotozoom);
  EXPECT_EQ(effect.pendingCommand, 0);
}

TEST_F(DeformEffectTest, SecondLayerShowsTheSurfaceThreeStepsAheadBlendedOver) {
  IDirect3DTexture2* saved[2] = {TheRenderer().textures[3], TheRenderer().textures[4]};
  TheRenderer().textures[3] = reinterpret_cast<IDirect3DTexture2*>(0x3000);
  TheRenderer().textures[4] = reinterpret_cast<IDirect3DTexture2*>(0x4000);
  effect.baseTexture = 3;
  effect.layerTexture = 4;
  effect.OnCommand(207);
  effect.RenderFrame(0.0f);
  const DeformCaster before = caster;
  recorder.device.draws.clear();
  effect.RenderFrame(2.0f);
  // The table is restored before the first assertion, because a failing ASSERT leaves the test at
  // once and would keep the made-up pointers in it.
  TheRenderer().textures[3] = saved[0];
  TheRenderer().textures[4] = saved[1];

  ASSERT_EQ(recorder.device.draws.size(), 2u);
  const RecordedDraw& base = recorder.device.draws[0];
  const RecordedDraw& over = recorder.device.draws[1];
  EXPECT_EQ(base.texture, reinterpret_cast<IDirect3DTexture2*>(0x3000));
  EXPECT_EQ(over.texture, reinterpret_cast<IDirect3DTexture2*>(0x4000));
  EXPECT_EQ(base.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(over.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  // Whatever factors the overlay left, the layer lies over the base without adding up to white.
  EXPECT_EQ(over.states.at(D3DRENDERSTATE_SRCBLEND), D3DBLEND_SRCCOLOR);
  EXPECT_EQ(over.states.at(D3DRENDERSTATE_DESTBLEND), D3DBLEND_INVSRCCOLOR);
  EXPECT_EQ(over.states.at(D3DRENDERSTATE_WRAPV), 1u);
  EXPECT_EQ(over.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_ALWAYS);
  ASSERT_EQ(over.vertices.size(), 1984u);

  // The zoom grows by 0.3 a step: the first layer at 2 steps on, the second at 2 + 6.
  DeformCaster now = before;
  now.Advance(2.0f);
  now.CastAll();
  DeformCaster ahead = before;
  // The second layer looks three times the frame's step further on: 2 + 3 * 2 = 8 steps from the
  // start, so its phase is 24 + 8 * 0.3 = 26.4.
  ahead.Advance(8.0f);
  ahead.CastAll();
  EXPECT_NEAR(base.vertices[1].tu, now.samples[0].u, 1e-5f);
  EXPECT_NEAR(over.vertices[1].tu, ahead.samples[0].u, 1e-5f);
  EXPECT_NEAR(over.vertices[1].tv, ahead.samples[0].v, 1e-5f);
  // From 24: 26.4 against 24.6.
  EXPECT_GT(std::fabs(over.vertices[1].tu), std::fabs(base.vertices[1].tu) * 1.05f);
  // And the caster is left where the first layer had it.
  EXPECT_NEAR(caster.phase, before.phase + 0.6f, 1e-5f);
  // Only the frame's own 2 steps remain, 2 * -0.01 here. If the look ahead were not taken back,
  // the motion would run four times too fast.
  EXPECT_NEAR(caster.uOffset, before.uOffset - 0.02f, 1e-5f);
}

TEST_F(DeformEffectTest, SpringAtRestKeepsTheTubeUntwistedAndPullsWhenMoved) {
  effect.RenderFrame(1.0f);
  EXPECT_EQ(caster.twist, 0.0f);
  effect.springTarget = 1.0f;
  effect.StepSpring();
  // The pull is 0.008 of the distance to the target, here 1, and the damping of 0.95 acts on the
  // new velocity within the same step.
  EXPECT_FLOAT_EQ(effect.springVel, 0.008f * 0.95f);
  EXPECT_FLOAT_EQ(caster.twist, effect.springPos);
  // After 2000 steps the damping has used up the swing, and the twist rests at the target.
  for (int k = 0; k < 2000; ++k) effect.StepSpring();
  EXPECT_NEAR(caster.twist, 1.0f, 1e-3f);
}

TEST_F(DeformEffectTest, RenderCountsThirtyMillisecondSteps) {
  platform::clock::UseVirtualClock(60);
  effect.RenderFrame(0.0f);  // preset 200: angle turns at -0.02 per step
  // 300 ms back makes 300 / 30 = 10 steps, and 10 * -0.02 turns the angle to -0.2.
  effect.lastTick = GetTickCount() - 300;
  effect.Render();
  // The virtual clock stands still between these calls, so the times can be compared exactly and
  // the second Render finds no step to take.
  EXPECT_EQ(effect.lastTick, GetTickCount());
  EXPECT_NEAR(caster.angle, -0.2f, 1e-5f);
  effect.Render();  // no time has passed
  EXPECT_NEAR(caster.angle, -0.2f, 1e-5f);
  platform::clock::Reset();
}

}  // namespace
