/*
 * Checks the spring-driven water grid, the contact between a point and that grid, and the rain
 * falling on it, mostly by setting fields directly, running one step and comparing numbers worked
 * out by hand. Water at rest lies at z = -20. A contact or a landing drop changes only vertex
 * velocities, and the next water Tick turns those into heights. Contact and rain share one way of
 * naming a place: a cell index of 35 x row + column, and one of the two triangles split by the
 * cell's diagonal. The rain tests also depend on the global random table, which has to be filled
 * before drops are spawned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "effects/effects_fixture.h"
#include "effects/fountain/rain_shower.h"
#include "effects/fountain/water_surface.h"
#include "sequencing/random_table.h"

namespace {

// The low corner of a 50-unit square centred on x = y = 0. Its z is the water's rest height, which
// the checks below repeat as -20.
const Vector3 kOrigin{-25.0f, -25.0f, -20.0f};

// The owner of the tests: a camera straight above the pool's middle, looking down.
FountainParameters TopCamera() {
  FountainParameters owner;
  owner.camera.eye = {0.0f, 0.0f, 30.0f};
  owner.camera.target = {0.0f, 0.0f, -20.0f};
  // The view runs straight down z, so the up hint has to be another axis; a hint along z would be
  // parallel to the view and fix no screen direction.
  owner.camera.upHint = {0.0f, 1.0f, 0.0f};
  // Aim comes after the three fields are set, because it derives the camera's axes from them.
  owner.camera.Aim();
  return owner;
}

TEST(WaterSurface, FlatStillWaterStaysFlat) {
  FountainParameters owner = TopCamera();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  // 35 cells a side need 36 vertices a side. Each of the 36 lines in either direction holds 35
  // springs, so there are 2 x 35 x 36 = 2520.
  ASSERT_EQ(water.springs.size(), 2u * 35u * 36u);
  ASSERT_EQ(water.cells.size(), 35u * 35u);
  for (int step = 0; step < 50; ++step) water.Tick();
  for (const WaterVertex& v : water.vertices) {
    // Exact equality is meant: springs at rest must add no force at all, not even a rounding error
    // that could build up over 50 steps.
    ASSERT_EQ(v.position.z, -20.0f);
    ASSERT_EQ(v.velocity.z, 0.0f);
    ASSERT_NEAR(v.normal.z, 1.0f, 1e-4f);
  }
  for (const WaterCell& c : water.cells) ASSERT_NEAR(c.normal[1].z, 1.0f, 1e-4f);
}

TEST(WaterSurface, PushSpreadsAsRipplesAndDiesDown) {
  FountainParameters owner = TopCamera();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const uint32_t centre = water.VertexIndex(17, 17);
  water.vertices[centre].velocity.z = -3.0f;
  // Six steps are enough for the push to travel three vertices along either axis.
  for (int step = 0; step < 6; ++step) water.Tick();
  EXPECT_NE(water.vertices[water.VertexIndex(20, 17)].position.z, -20.0f);
  EXPECT_NE(water.vertices[water.VertexIndex(17, 14)].position.z, -20.0f);
  // Symmetric spread along both axes.
  EXPECT_NEAR(water.vertices[water.VertexIndex(19, 17)].position.z,
              water.vertices[water.VertexIndex(17, 19)].position.z, 1e-5f);
  // Tests damping: after 600 further steps each vertex must be back within 0.001 of rest.
  for (int step = 0; step < 600; ++step) water.Tick();
  for (const WaterVertex& v : water.vertices) ASSERT_NEAR(v.position.z, -20.0f, 1e-3f);
}

// Pushes beside the border, on it (the last inner column's cells take border vertices) and in the
// middle: the border rows and columns never leave the rim's height, the water inside them does.
TEST(WaterSurface, TheRimHoldsTheBorderWhileTheWaterInsideMoves) {
  FountainParameters owner = TopCamera();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const float cell = water.CellSize();
  // Indices 0 and 35 are the rim, so 1 and 34 are its direct neighbours, where spring forces pull
  // hardest on the border.
  for (const auto& [i, j] : {std::pair{1u, 17u}, {17u, 1u}, {34u, 20u}, {17u, 17u}}) {
    water.vertices[water.VertexIndex(i, j)].velocity.z = -3.0f;
  }
  Vector3 sinking{0.0f, 0.0f, -1.0f};
  // The point lies in column 34, row 9, three units under the surface. Its fractions 0.6 + 0.2
  // stay below 1, so the first triangle takes the push, and one of that triangle's corners is on
  // the rim.
  ASSERT_TRUE(WaterContact(water, {-25.0f + 34.6f * cell, -25.0f + 9.2f * cell, -23.0f}, sinking,
                           0.15f, 1.0f));
  // Records the movement of the inner vertices, so that water which never moved at all cannot pass
  // as a rim that holds.
  float largestInside = 0.0f;
  for (int step = 0; step < 80; ++step) {
    water.Tick();
    for (uint32_t index = 0; index < water.vertices.size(); ++index) {
      const WaterVertex& v = water.vertices[index];
      if (water.OnRim(index)) {
        ASSERT_EQ(v.position.z, -20.0f) << "vertex " << index << " step " << step;
        ASSERT_EQ(v.velocity.z, 0.0f) << "vertex " << index << " step " << step;
      } else {
        largestInside = std::max(largestInside, std::fabs(v.position.z + 20.0f));
      }
    }
  }
  EXPECT_GT(largestInside, 0.5f);
  uint32_t rim = 0;
  for (uint32_t index = 0; index < water.vertices.size(); ++index) rim += water.OnRim(index);
  // All vertices less the inner ones: 36 x 36 - 34 x 34 = 140.
  EXPECT_EQ(rim, 4u * 35u);
}

TEST(WaterSurface, StepsPastTheHeightLimitsAreUndone) {
  FountainParameters owner = TopCamera();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  struct Case {
    uint32_t i, j;
    float z, velocity;
  };
  // Each velocity is large enough to carry its vertex past the limit in one step, whatever the
  // springs pull back: 45 + 100 upwards, -45 - 100 downwards.
  const Case cases[] = {{5, 5, 45.0f, 100.0f}, {20, 9, -45.0f, -100.0f}, {30, 30, 49.0f, 80.0f}};
  for (const Case& c : cases) {
    water.vertices[water.VertexIndex(c.i, c.j)].position.z = c.z;
    water.vertices[water.VertexIndex(c.i, c.j)].velocity.z = c.velocity;
  }
  water.Tick();
  for (const Case& c : cases) {
    const WaterVertex& v = water.vertices[water.VertexIndex(c.i, c.j)];
    // The vertex returns to the height it had before the step rather than to the limit itself, and
    // it loses its velocity so that the next step does not repeat the jump.
    EXPECT_EQ(v.position.z, c.z) << c.i << "," << c.j;
    EXPECT_EQ(v.velocity.z, 0.0f) << c.i << "," << c.j;
  }
}

TEST(WaterSurface, LightsFromAboveAndMirrorsTheSky) {
  FountainParameters owner = TopCamera();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  // Light straight above the vertex at the world's middle.
  owner.lights[0].position = {0.0f, 0.0f, 5.0f};
  // This corner vertex is moved under the light and given a normal by hand. LightVertex is called
  // directly, without a Tick that could recompute those values.
  const uint32_t index = water.VertexIndex(0, 0);
  water.vertices[index].position = {0.0f, 0.0f, -20.0f};
  water.vertices[index].normal = {0.0f, 0.0f, 1.0f};
  water.LightVertex(index);
  const WaterVertex& v = water.vertices[index];
  // With the eye straight above and an upright normal, nothing tilts the reflection, so the lookup
  // falls on the middle of the texture.
  EXPECT_NEAR(v.u, 0.5f, 1e-4f);
  EXPECT_NEAR(v.v, 0.5f, 1e-4f);
  EXPECT_NEAR(v.alpha, 0.9f, 1e-4f);
  // The light stands along the normal, so no angle weakens it. The sums are 0.01 + 0.09 = 0.10
  // here, 0.28 for the third channel and 0.15 for the specular one.
  EXPECT_NEAR(v.diffuse[0], 0.01f + 0.1f * 0.9f, 1e-4f);
  EXPECT_NEAR(v.diffuse[2], 0.01f + 0.3f * 0.9f, 1e-4f);
  EXPECT_NEAR(v.specular[1], 0.01f + 0.7f * 0.2f, 1e-4f);
  const D3DTLVERTEX& out = water.tlVertices[index];
  // 229.5 is cut to 229, not rounded up.
  EXPECT_EQ(out.color >> 24, 229u);  // 0.9 x 255
  EXPECT_EQ(out.color & 0xFFu, static_cast<uint32_t>(v.diffuse[2] * 255.0f));
  EXPECT_EQ(out.specular >> 24, 0xFFu);
  EXPECT_NEAR(out.sx, 320.0f, 1e-3f);
  EXPECT_NEAR(out.sy, 240.0f, 1e-3f);
  // The depth is 50, from the eye at z = 30 to the vertex at -20.
  EXPECT_NEAR(out.sz, 50.0f * 0.0033333334f, 1e-5f);
  EXPECT_EQ(out.rhw, 1.0f);
}

TEST(WaterSurface, VertexFacingAwayKeepsItsScreenRecord) {
  FountainParameters owner = TopCamera();
  // The camera under the water, looking up at it.
  owner.camera.eye = {0.0f, 0.0f, -60.0f};
  owner.camera.target = {0.0f, 0.0f, 0.0f};
  owner.camera.Aim();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const uint32_t index = water.VertexIndex(3, 4);
  water.vertices[index].normal = {0.0f, 0.0f, 1.0f};
  // Each field gets a recognisable value, so a write to any of the compared ones would show.
  const D3DTLVERTEX kept{1.0f, 2.0f, 0.5f, 1.0f, 0x12345678u, 0xFF010203u, 0.25f, 0.75f};
  water.tlVertices[index] = kept;
  water.LightVertex(index);
  const D3DTLVERTEX& out = water.tlVertices[index];
  EXPECT_EQ(out.sx, kept.sx);
  EXPECT_EQ(out.color, kept.color);
  EXPECT_EQ(out.specular, kept.specular);
  EXPECT_EQ(out.tu, kept.tu);
  // The camera position and the mirror coordinates are still brought up to date.
  EXPECT_NEAR(water.vertices[index].cameraPos.z,
              Vector3::Dot(owner.camera.forward, water.vertices[index].position - owner.camera.eye),
              1e-3f);
}

TEST(WaterSurface, DrawsOneAddedStripPerRow) {
  RecordingRenderer recorder(640, 480);
  FountainParameters owner = TopCamera();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  water.Tick();
  water.Draw();
  const auto strips = DrawsOfType(recorder.device, D3DPT_TRIANGLESTRIP);
  ASSERT_EQ(strips.size(), 35u);
  // A strip covers one row of 35 cells by alternating between two lines of 36 vertices, which
  // makes 72 indices.
  EXPECT_EQ(strips[0]->indexCount, 72u);
  EXPECT_EQ(strips[0]->states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_ADD);
  // The blend mode is device state that outlives the call, so Draw has to put it back or later
  // draws would be added too.
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_TEXTUREMAPBLEND), D3DTBLEND_MODULATE);
  // Strip 5 runs along rows 5 and 6: its first two vertices are V(5, 0) and V(6, 0).
  EXPECT_EQ(strips[5]->vertices[0].sx, water.tlVertices[water.VertexIndex(5, 0)].sx);
  EXPECT_EQ(strips[5]->vertices[1].sy, water.tlVertices[water.VertexIndex(6, 0)].sy);
}

TEST(WaterContact, InnerCellsOnlyAndTheDiagonalTakesTheFirstTriangle) {
  FountainParameters owner = TopCamera();
  // Cells of exactly one unit, so that the offsets below are exact.
  const Vector3 origin{-17.5f, -17.5f, -20.0f};
  // 35 cells over 35 units give a cell size of 1, which makes the fractional parts of the offsets
  // the position inside a cell.
  WaterSurface water(owner, 35, origin, 35.0f);
  ASSERT_EQ(water.CellSize(), 1.0f);
  struct Case {
    float x, y;  // from the origin
    bool inner;
    uint32_t cell, triangle;
  };
  // For the second case, x 2.75 and y 1.5 give column 2, row 1, and 0.75 + 0.5 is more than 1,
  // hence triangle 1.
  const Case cases[] = {
      {1.25f, 1.25f, true, 35 * 1 + 1, 0},
      {2.75f, 1.5f, true, 35 * 1 + 2, 1},
      {3.5f, 4.5f, true, 35 * 4 + 3, 0},       // fx + fy equal to the cell size: the first triangle
      {34.99f, 17.5f, true, 35 * 17 + 34, 1},  // the last inner column
      {0.5f, 17.0f, false, 0, 0},              // column 0
      {17.0f, 0.9f, false, 0, 0},              // row 0
      {35.1f, 3.0f, false, 0, 0},              // past the far edge
      {-1e30f, 1e30f, false, 0, 0},            // far away
  };
  for (const Case& c : cases) {
    // The starting 99s match no expected value, so a hit that was left unwritten would be noticed.
    WaterCellHit hit{99, 99};
    const Vector3 p{origin.x + c.x, origin.y + c.y, 0.0f};
    // The far-away case matters because converting a float that does not fit an integer type is
    // undefined, so the range has to be tested before the conversion.
    ASSERT_EQ(FindInnerCell(water, p, hit), c.inner) << c.x << "," << c.y;
    if (!c.inner) continue;
    EXPECT_EQ(hit.cell, c.cell) << c.x << "," << c.y;
    EXPECT_EQ(hit.triangle, c.triangle) << c.x << "," << c.y;
  }
}

TEST(WaterContact, PointUnderTheSurfaceIsLiftedAndPushesItsTriangleDown) {
  FountainParameters owner = TopCamera();
  WaterSurface water(owner, 35, kOrigin, 50.0f);
  const float cell = water.CellSize();
  // Column 10, row 7; the fractions 0.2 + 0.3 stay below 1, which selects the first triangle.
  const Vector3 p{-25.0f + 10.2f * cell, -25.0f + 7.3f * cell, -22.0f};  // 2 under
  Vector3 velocity{0.0f, 0.0f, -1.0f};
  ASSERT_TRUE(WaterContact(water, p, velocity, 0.15f, 0.08f));
  // The lift is depth times the first factor: 2 x 0.15 = 0.3, leaving -0.7.
  EXPECT_NEAR(velocity.z, -1.0f + 2.0f * 0.15f, 1e-5f);
  const WaterCell& c = water.cells[35 * 7 + 10];
  float pushed = 0.0f;
  for (const uint32_t corner : c.triangle[0]) pushed += water.vertices[corner].velocity.z;
  // Each corner gets the lift times the second factor, downwards: -0.3 x 0.08 = -0.024, or -0.072
  // for the three.
  EXPECT_NEAR(pushed, 3.0f * -2.0f * 0.15f * 0.08f, 1e-5f);
  // The cell's other vertex and the whole surface elsewhere are untouched.
  float total = 0.0f;
  for (const WaterVertex& v : water.vertices) total += v.velocity.z;
  EXPECT_NEAR(total, pushed, 1e-6f);

  // Above the surface nothing happens.
  Vector3 above{0.0f, 0.0f, 0.5f};
  // The result is true even without a touch: it says that the point is over an inner cell, not
  // that it was wet.
  EXPECT_TRUE(WaterContact(water, {p.x, p.y, -19.0f}, above, 0.15f, 0.08f));
  EXPECT_EQ(above.z, 0.5f);
}

class RainTest : public ::testing::Test {
 protected:
  void SetUp() override { FillRandomTable(); }
  // The table is global and one test below zeroes it, so it is refilled for whatever runs next.
  void TearDown() override { FillRandomTable(); }
  // Members are built in declaration order, so owner has to stay above water, which is constructed
  // from it.
  FountainParameters owner = TopCamera();
  WaterSurface water{owner, 35, kOrigin, 50.0f};
};

TEST_F(RainTest, DropsNeverSpawnOverTheBorderRowOrColumn) {
  RainShower rain(owner, water, 5);
  const float cell = water.CellSize();
  // Enough spawns to pass every offset of the random table several times.
  for (int k = 0; k < 2000; ++k) {
    Raindrop& drop = rain.drops[static_cast<size_t>(k) % 5];
    rain.Spawn(drop);
    const auto i = static_cast<uint32_t>((drop.position.x + 25.0f) / cell);
    const auto j = static_cast<uint32_t>((drop.position.y + 25.0f) / cell);
    ASSERT_GE(i, 1u);
    ASSERT_GE(j, 1u);
    ASSERT_LT(i, 35u);
    ASSERT_LT(j, 35u);
    // The stored cell and triangle must agree with the position, because a landing drop splashes
    // the triangle stored in it.
    ASSERT_EQ(drop.cell, 35 * j + i);
    const float fx = drop.position.x + 25.0f - static_cast<float>(i) * cell;
    const float fy = drop.position.y + 25.0f - static_cast<float>(j) * cell;
    ASSERT_EQ(drop.triangle, fx + fy > cell ? 1u : 0u);
    ASSERT_GE(drop.speed, 1.0f);
    ASSERT_LE(drop.speed, 3.0f);
    // A new drop's previous position lies below it, the reverse of a falling drop, whose previous
    // position is above.
    ASSERT_FLOAT_EQ(drop.previousPosition.z, drop.position.z - drop.speed);
    ASSERT_GE(drop.position.z, 0.0f);
    ASSERT_LE(drop.position.z, 50.0f);
  }
}

// With a table that offers only the border cell, Spawn can finish only by placing the drop without
// a usable draw.
TEST_F(RainTest, TableWithoutUsableDrawsStillPlacesTheDrop) {
  for (int32_t& value : randomTable.values) value = 0;  // every draw over cell (0, 0)
  RainShower rain(owner, water, 2);
  for (const Raindrop& drop : rain.drops) {
    WaterCellHit hit{};
    ASSERT_TRUE(FindInnerCell(water, drop.position, hit));
    EXPECT_EQ(hit.cell, drop.cell);
  }
}

TEST_F(RainTest, FallingDropHitsTheWaterAndStartsAgain) {
  RainShower rain(owner, water, 5);
  EXPECT_EQ(rain.ActiveCount(), 0u);
  // Asking for more drops than the shower holds is cut to its size, 9 to 5.
  rain.SetActiveCount(9);
  EXPECT_EQ(rain.ActiveCount(), 5u);
  rain.SetActiveCount(1);
  Raindrop& drop = rain.drops[0];
  // One step takes the drop from -19.5 to -20.5, across the surface at -20.
  drop.position.z = -19.5f;
  drop.speed = 1.0f;
  // Copied before the Tick, because landing respawns the same drop and overwrites both values.
  const uint32_t cell = drop.cell;
  const uint32_t triangle = drop.triangle;
  const Vector3 resting = rain.drops[1].position;
  rain.Tick();
  // The water itself is not ticked here, so the splash, the drop's speed times kSplash, is still
  // readable as plain velocity.
  for (const uint32_t corner : water.cells[cell].triangle[triangle])
    EXPECT_EQ(water.vertices[corner].velocity.z, -1.0f * RainShower::kSplash);
  // A new drop, high above.
  EXPECT_GE(drop.position.z, 0.0f);
  EXPECT_FLOAT_EQ(drop.previousPosition.z, drop.position.z - drop.speed);
  EXPECT_EQ(rain.drops[1].position.z, resting.z);  // inactive drops wait

  // A drop above the water just falls.
  drop.position.z = 10.0f;
  drop.speed = 2.0f;
  rain.Tick();
  EXPECT_EQ(drop.position.z, 8.0f);
  EXPECT_EQ(drop.previousPosition.z, 10.0f);
}

TEST_F(RainTest, StreakNarrowsUpwardsOverItsLastStepsAndSkipsDropsAtTheEye) {
  RecordingRenderer recorder(640, 480);
  RainShower rain(owner, water, 5);
  rain.SetActiveCount(3);
  // Falling: one step's fall above it is its previous position.
  rain.drops[0].position = {0.0f, 0.0f, 0.0f};
  rain.drops[0].previousPosition = {0.0f, 0.0f, 2.0f};
  rain.drops[0].speed = 2.0f;
  // Just spawned: its previous position lies below it, yet its streak points up as well.
  rain.drops[1].position = {10.0f, 0.0f, 0.0f};
  rain.drops[1].previousPosition = {10.0f, 0.0f, -1.5f};
  rain.drops[1].speed = 1.5f;
  rain.drops[2].position = {0.0f, 0.0f, 29.5f};  // half a unit under the eye
  rain.drops[2].previousPosition = {0.0f, 0.0f, 31.0f};
  rain.drops[2].speed = 1.5f;
  rain.Draw();
  const auto lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
  // Three drops are active, but the third is only half a unit from the eye and must produce no
  // triangle.
  ASSERT_EQ(lists.size(), 2u);
  struct Expected {
    float x, headDepth, tailDepth;
  };
  // The eye is at z = 30, so a head at z = 0 has depth 30. The tail is nearer by the drop's speed
  // times kStreakSteps, whatever its previous position says.
  const Expected expected[] = {{0.0f, 30.0f, 30.0f - 2.0f * RainShower::kStreakSteps},
                               {10.0f, 30.0f, 30.0f - 1.5f * RainShower::kStreakSteps}};
  for (size_t d = 0; d < 2; ++d) {
    const auto& v = lists[d]->vertices;
    ASSERT_EQ(v.size(), 3u);
    // Pixels per unit of width at depth 1; dividing by a depth gives the offset from the screen's
    // middle at 320.
    const float scale = 320.0f * owner.projScale / owner.aspect;
    // The tail, straight above the drop, nearer the eye looking down.
    EXPECT_NEAR(v[0].sz, expected[d].tailDepth * 0.0033333334f, 1e-5f) << d;
    // Only the distance from the middle is compared, so the test does not fix which way x runs on
    // the screen.
    EXPECT_NEAR(std::fabs(v[0].sx - 320.0f), scale * expected[d].x / expected[d].tailDepth, 1e-2f)
        << d;
    // The head: kStreakHalfWidth either side of the drop, at its depth, on the tail's side.
    const float centre = 0.5f * (v[1].sx + v[2].sx);
    EXPECT_NEAR(std::fabs(centre - 320.0f), scale * expected[d].x / expected[d].headDepth, 1e-2f)
        << d;
    // Since signs were dropped above, this ties head and tail to the same side. For the drop at x
    // = 0 the product is zero and passes.
    EXPECT_GE((centre - 320.0f) * (v[0].sx - 320.0f), 0.0f) << d;
    EXPECT_NEAR(std::fabs(v[1].sx - v[2].sx),
                2.0f * scale * RainShower::kStreakHalfWidth / expected[d].headDepth, 1e-2f)
        << d;
    // The two head corners are level, so the streak is widened across the screen.
    EXPECT_NEAR(v[1].sy, v[2].sy, 1e-3f) << d;
    EXPECT_GT(std::fabs(v[1].sx - v[2].sx), 4.0f) << "a streak some pixels wide at 640 x 480";
    for (const D3DTLVERTEX& corner : v) {
      EXPECT_EQ(corner.color, RainShower::kStreakColor);
      EXPECT_EQ(corner.specular, 0xFF000000u);
    }
  }
}

}  // namespace
