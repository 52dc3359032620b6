/*
 * Checks the sky's background grid and its lens flare by driving them directly, a Tick, Update or
 * Draw at a time, and reading their public fields. Both fixture names are aliases of SkyTest, so
 * the random state is reset around each test. The flare tests build on one another: the sun's
 * motion, the segment and triangle test, then whether a body between eye and light suppresses the
 * sprites that a recording device would capture.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effects/effects_fixture.h"
#include "effects/sky/lens_flare.h"
#include "effects/sky/sky_grid.h"
#include "sky/sky_fixture.h"

namespace {

using SkyGridTest = SkyTest;
using LensFlareTest = SkyTest;

// A fresh grid for each kick keeps one swing from adding to the next. With kick 60/90 the bulge
// has to pass 1.33 at some tick, and after 300 ticks be within 0.001 of its rest value 1.
TEST_F(SkyGridTest, KicksSwingAboveRestAndSettleBack) {
  for (float kick : {60.0f / 90.0f, 70.0f / 90.0f, 80.0f / 90.0f}) {
    SkyParameters owner;
    SkyGrid grid(owner);
    grid.Kick(kick);
    float highest = 0.0f;
    for (int k = 0; k < 300; ++k) {
      grid.Tick();
      highest = std::max(highest, grid.bulge);
      EXPECT_GE(grid.bulge, 0.0f);
    }
    EXPECT_GT(highest, 1.0f + kick * 0.5f) << kick;
    EXPECT_NEAR(grid.bulge, 1.0f, 1e-3f) << kick;
  }
  SkyParameters owner;
  SkyGrid grid(owner);
  // However hard the inward pull, the bulge stops at exactly 0 and does not turn negative.
  grid.Kick(-5.0f);
  grid.Tick();
  EXPECT_EQ(grid.bulge, 0.0f);
}

TEST_F(SkyGridTest, RestingGridOverfillsTheScreenBehindTheBody) {
  SkyParameters owner;
  // With the default angles the camera looks along the z axis, so both forward products checked
  // below would be 0 and a grid that never slid would pass.
  PlaceCamera(owner, 30.0f, 50.0f);
  SkyGrid grid(owner);
  grid.Tick();
  const D3DTLVERTEX2& first = grid.vertices[0];
  const D3DTLVERTEX2& last = grid.vertices[SkyGrid::kVertexCount - 1];
  EXPECT_LT(first.sx, 0.0f);
  EXPECT_LT(first.sy, 0.0f);
  EXPECT_GT(last.sx, 640.0f);
  EXPECT_GT(last.sy, 480.0f);
  const D3DTLVERTEX2& centre = grid.vertices[SkyGrid::kVertexCount / 2];
  EXPECT_NEAR(centre.sx, 320.0f, 1e-3f);
  EXPECT_NEAR(centre.sy, 240.0f, 1e-3f);
  EXPECT_NEAR(centre.sz, 2500.0f / 3000.0f, 1e-4f);
  // The two layers slide with the camera's forward vector, at two scales.
  const Vector3& f = owner.camera.forward;
  EXPECT_NEAR(centre.tu, f.z * f.x, 1e-5f);
  EXPECT_NEAR(first.tv2, -0.6f + f.y * f.z, 1e-5f);
  // A row holds 11 vertices: the first strip alternates between vertex 0 and its neighbour in the
  // next row, 11, where the second strip then starts.
  EXPECT_EQ(grid.stripIndices[0], 0);
  EXPECT_EQ(grid.stripIndices[1], 11);
  EXPECT_EQ(grid.stripIndices[SkyGrid::kStripLength], 11);
}

TEST_F(LensFlareTest, SunCirclesAndItsColourBouncesBetweenLimits) {
  SkyParameters owner;
  MorphMesh mesh(owner);
  LensFlare flare(owner, mesh);
  float blueLow = 1.0f, blueHigh = 0.0f, redLow = 1.0f, redHigh = 0.0f;
  for (int k = 0; k < 500; ++k) {
    flare.Update();
    EXPECT_NEAR(flare.source.Length(), 46.0f, 1e-3f);
    EXPECT_EQ(flare.source.x, 0.0f);
    blueLow = std::min(blueLow, flare.colour[2]);
    blueHigh = std::max(blueHigh, flare.colour[2]);
    redLow = std::min(redLow, flare.colour[0]);
    redHigh = std::max(redHigh, flare.colour[0]);
  }
  EXPECT_NEAR(blueLow, 0.1f, 1e-5f);
  EXPECT_NEAR(blueHigh, 0.1f, 1e-5f);  // it steps to 0.12 and straight back within an update
  EXPECT_GE(redLow, 0.4f - 1e-5f);
  EXPECT_LE(redHigh, 1.0f + 1e-5f);
  // With the floor of 0.4 above, this shows that red really travels down to its limit.
  EXPECT_LT(redLow, 0.45f);
  EXPECT_NEAR(flare.angleA, 1.5f, 1e-3f);
}

TEST_F(LensFlareTest, SegmentTriangleTest) {
  const Vector3 a{-1, -1, 0}, b{1, -1, 0}, c{-1, 1, 0};
  // The cross product of the two legs, (2, 0, 0) and (0, 2, 0), so not of unit length. The
  // hypotenuse is the line x + y = 0: (-0.5, -0.5) falls inside it and (0.5, 0.5) outside.
  const Vector3 nz{0, 0, 4};
  struct Case {
    const char* what;
    Vector3 start, end;
    bool hit;
  } cases[] = {
      {"through the inside", {-0.5f, -0.5f, 5}, {-0.5f, -0.5f, -5}, true},
      {"through the far side of the hypotenuse", {0.5f, 0.5f, 5}, {0.5f, 0.5f, -5}, false},
      {"stops short of the plane", {-0.5f, -0.5f, 5}, {-0.5f, -0.5f, 1}, false},
      {"parallel to the plane", {-0.5f, -0.5f, 1}, {0.5f, -0.5f, 1}, false},
      {"a single point", {-0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, false},
      {"outside a leg", {-1.5f, 0, 5}, {-1.5f, 0, -5}, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(SegmentHitsTriangle(k.start, k.end, a, b, c, nz), k.hit) << k.what;
  }
  // The same triangle turned so that x or y is the normal's largest axis.
  auto turnX = [](Vector3 p) { return Vector3{p.z, p.x, p.y}; };
  // Both turns shift the axes cyclically, which keeps the winding, so the expected answers stay
  // the same. The normal (0, 0, 4) becomes (4, 0, 0) under turnX and (0, 4, 0) under turnY.
  auto turnY = [](Vector3 p) { return Vector3{p.y, p.z, p.x}; };
  for (const Case& k : cases) {
    EXPECT_EQ(
        SegmentHitsTriangle(turnX(k.start), turnX(k.end), turnX(a), turnX(b), turnX(c), turnX(nz)),
        k.hit)
        << k.what << " (x)";
    EXPECT_EQ(
        SegmentHitsTriangle(turnY(k.start), turnY(k.end), turnY(a), turnY(b), turnY(c), turnY(nz)),
        k.hit)
        << k.what << " (y)";
  }
}

// A body of one large triangle straddling the segment from the eye to the point opposite the
// sun, or far off to the side of it.
MorphMeshData Screen(float offsetX) {
  MorphMeshData data;
  data.frameCount = 1;
  data.vertexCount = 3;
  // The plane z = 50 lies between the eye at z = 95 and the segment's end at z = 46. Offset 0 puts
  // the axis inside the triangle; offset 500 moves it to x = 470 to 530, clear of the segment.
  data.positions = {{offsetX - 30, -30, 50}, {offsetX + 30, -30, 50}, {offsetX, 30, 50}};
  data.triangles = {0, 1, 2};
  return data;
}

TEST_F(LensFlareTest, HiddenSunDrawsNothingVisibleSunDrawsTwelveSprites) {
  RecordingRenderer recording(640, 480);
  for (float offset : {0.0f, 500.0f}) {
    SkyParameters owner;
    PlaceCamera(owner);  // eye (0, 0, 95)
    MorphMesh mesh(owner);
    mesh.Build(Screen(offset));
    // Fixes the normal along z, perpendicular to the triangle's plane; it has to follow Build,
    // since the triangle comes from the mesh data.
    mesh.triangles[0].normal = {0, 0, 1};
    LensFlare flare(owner, mesh);
    flare.source = {0.0f, 0.0f, -46.0f};  // the segment runs from (0, 0, 95) to (0, 0, 46)
    // One recorder serves both passes, so anything drawn earlier must go before the sprites are
    // counted.
    recording.device.draws.clear();
    flare.Draw();
    if (offset == 0.0f) {
      EXPECT_TRUE(flare.SunHidden());
      EXPECT_TRUE(recording.device.draws.empty());
      EXPECT_EQ(flare.shineFrame, 0);
      continue;
    }
    EXPECT_FALSE(flare.SunHidden());
    const auto strips = DrawsOfType(recording.device, D3DPT_TRIANGLESTRIP);
    ASSERT_EQ(strips.size(), 12u);
    EXPECT_EQ(flare.shineFrame, 3);
    for (const RecordedDraw* draw : strips) {
      EXPECT_EQ(draw->states.at(D3DRENDERSTATE_ZENABLE), static_cast<DWORD>(FALSE));
      EXPECT_EQ(draw->states.at(D3DRENDERSTATE_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
      ASSERT_EQ(draw->vertices.size(), 4u);
      // Never smaller than a tenth of the half screen.
      EXPECT_GE(draw->vertices[2].sx - draw->vertices[0].sx,
                2.0f * 320.0f / (10.0f * owner.aspect) - 2.0f);
      EXPECT_EQ(draw->vertices[0].tu, 1.0f);
      EXPECT_EQ(draw->vertices[3].tv, 1.0f);
    }
    // The first element is the blue sun layer at the sun, centred on the screen here.
    EXPECT_EQ(strips[0]->vertices[0].color, 0xFF0000FFu);
    EXPECT_NEAR((strips[0]->vertices[0].sx + strips[0]->vertices[2].sx) / 2, 320.0f, 1.0f);
    EXPECT_EQ(recording.device.states.at(D3DRENDERSTATE_ZENABLE), static_cast<DWORD>(TRUE));
  }
}

}  // namespace
