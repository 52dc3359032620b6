/*
 * Checks a flag simulated as a square grid of particles joined by springs: its layout, motion,
 * lighting and place on the screen. A Cloth is built from a FlagParameters, two opposite corners
 * and a cell count. Step() moves the particles and leaves lit, projected vertices, so the tests of
 * vertex colour, placement and drawing step once before reading them, while LightAndProject()
 * redoes a single vertex without a step. Particles are numbered along j first: at thirty cells (i,
 * j) is i * 31 + j.
 */
#include "effects/flag/cloth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effects/effects_fixture.h"

namespace {

const Vector3 kCornerA{-108.0f, -100.0f, 0.0f};
const Vector3 kCornerB{106.0f, 100.0f, 0.0f};
constexpr uint32_t kN = 30;

// Needs the copy taken before the step, in the same particle order, since positions are paired by
// index.
float MaxDisplacement(Cloth& cloth, const std::vector<ClothParticle>& before) {
  float largest = 0.0f;
  for (size_t k = 0; k < before.size(); ++k) {
    largest = std::max(largest, (cloth.Particles()[k].position - before[k].position).Length());
  }
  return largest;
}

// With n = 30 there are 31 * 31 particles and 30 * 30 quads. The springs are 2 * 31 * 30 direct, 2
// * 31 * 29 bend and 2 * 900 shear, 5458 in all. The two stiffnesses differ so that a spring built
// with the wrong one shows.
TEST(Cloth, CountsAndSpringOrderForThirtyCells) {
  FlagParameters owner;
  owner.springStiffness = 0.25f;
  owner.bendStiffness = 0.75f;
  Cloth cloth(owner, kCornerA, kCornerB, kN);
  EXPECT_EQ(cloth.Particles().size(), 961u);
  EXPECT_EQ(cloth.Quads().size(), 900u);
  ASSERT_EQ(cloth.Springs().size(), 5458u);
  EXPECT_EQ(cloth.StripIndices().size(), 1860u);

  // Groups in creation order: across, down, across bend, down bend, then two shears per quad.
  const float dx = 214.0f / 30.0f;
  // Neighbours along j lie apart in world y and neighbours along i in world x, so spring 0-1 rests
  // at dy and spring 0-31 at dx.
  const float dy = 200.0f / 30.0f;
  struct Group {
    size_t first;
    uint32_t a, b;
    float rest, stiffness;
  } groups[] = {
      {0, 0, 1, dy, 0.25f},
      {930, 0, 31, dx, 0.25f},
      {1860, 0, 2, 2 * dy, 0.25f},
      {2759, 0, 62, 2 * dx, 0.75f},
      {3658, 0, 32, std::sqrt(dx * dx + dy * dy), 0.25f},
      {3659, 1, 31, std::sqrt(dx * dx + dy * dy), 0.25f},
  };
  for (const Group& g : groups) {
    const ClothSpring& s = cloth.Springs()[g.first];
    EXPECT_EQ(s.a, g.a) << g.first;
    EXPECT_EQ(s.b, g.b) << g.first;
    EXPECT_NEAR(s.restLength, g.rest, 1e-4f) << g.first;
    EXPECT_EQ(s.stiffness, g.stiffness) << g.first;
  }
  // The j-direction bend group ends where the i-direction one starts.
  EXPECT_EQ(cloth.Springs()[2758].stiffness, 0.25f);
  // 2759 + 898 = 3657 is the last of that group's 899 springs; the shears begin at 3658.
  EXPECT_EQ(cloth.Springs()[2759 + 898].stiffness, 0.75f);

  // Strip 1 starts at row 1 and alternates with row 2; the last index is the last particle.
  EXPECT_EQ(cloth.StripIndices()[62], 31);
  // Each strip holds 2 * 31 = 62 indices, so index 62 opens strip 1.
  EXPECT_EQ(cloth.StripIndices()[63], 62);
  EXPECT_EQ(cloth.StripIndices().back(), 960);
  EXPECT_EQ(cloth.PinA().x, -108.0f);
  EXPECT_NEAR(cloth.PinB().x, 106.0f, 1e-4f);
  EXPECT_EQ(cloth.PinB().y, -100.0f);
  // 31 = 1 * 30 + 1, as a row has 30 quads. The corners go round the cell, not row by row, hence
  // 64 before 63.
  const ClothQuad& quad = cloth.Quads()[31];  // Q(1, 1)
  EXPECT_EQ(quad.corner[0], 32u);
  EXPECT_EQ(quad.corner[1], 33u);
  EXPECT_EQ(quad.corner[2], 64u);
  EXPECT_EQ(quad.corner[3], 63u);
}

TEST(Cloth, RefusesSizesItCannotIndex) {
  FlagParameters owner;
  EXPECT_THROW(Cloth(owner, kCornerA, kCornerB, 1), std::invalid_argument);
  // 256 cells would make 257 * 257 = 66049 particles, more than the 65536 that 16 bits can number.
  EXPECT_THROW(Cloth(owner, kCornerA, kCornerB, 256), std::invalid_argument);
}

// At rest the springs hold no force; only the wind moves the sheet, across its plane.
TEST(Cloth, SheetAtRestMovesOnlyUnderWind) {
  struct Case {
    Vector3 wind;
    bool moves;
  } cases[] = {{{0.0f, 0.0f, 0.0f}, false}, {{0.0f, -0.7f, 0.4f}, true}};
  for (const Case& c : cases) {
    FlagParameters owner;
    owner.wind = c.wind;
    Cloth cloth(owner, kCornerA, kCornerB, kN);
    // A copy, not a reference: Step() changes the particles in place.
    const std::vector<ClothParticle> before = cloth.Particles();
    cloth.Step();
    const float moved = MaxDisplacement(cloth, before);
    if (c.moves) {
      // The wind pushes along the normal (0, 0, +-1): 0.4 * 1.6 in depth on the first step.
      EXPECT_NEAR(std::fabs(cloth.Particles()[500].position.z - 330.0f), 0.64f, 0.01f);
    } else {
      EXPECT_LT(moved, 0.01f);
    }
  }
}

TEST(Cloth, PinsAreSoftAndReturn) {
  FlagParameters owner;
  owner.wind = {};
  Cloth cloth(owner, kCornerA, kCornerB, kN);
  const uint32_t top = cloth.ParticleIndex(0, 0);
  const uint32_t bottom = cloth.ParticleIndex(kN, 0);
  // The pinned corners are pulled 25 and about 22 units away; without wind only the cloth's own
  // forces can bring them back.
  cloth.Particles()[top].position += Vector3{0.0f, -15.0f, 20.0f};
  cloth.Particles()[bottom].position += Vector3{10.0f, 0.0f, -20.0f};
  for (int step = 0; step < 400; ++step) cloth.Step();
  EXPECT_LT((cloth.Particles()[top].position - cloth.PinA()).Length(), 0.5f);
  EXPECT_LT((cloth.Particles()[bottom].position - cloth.PinB()).Length(), 0.5f);
}

TEST(Cloth, VertexColoursWithoutAndWithTheDefaultLight) {
  for (int lightCount : {0, 1}) {
    FlagParameters owner;
    owner.lightCount = lightCount;
    Cloth cloth(owner, kCornerA, kCornerB, kN);
    cloth.Step();
    uint32_t brightest = 0;
    for (const D3DTLVERTEX& v : cloth.Vertices()) {
      // The material has no specular colour, so only the ambient 0.01 shows, light or not.
      EXPECT_EQ(v.specular, 0xFF020202u);
      if (lightCount == 0) {
        // 0.41 * 255 = 104.55, cut to 104 = 0x68; the 0.01 above becomes 2 in the same way.
        EXPECT_EQ(v.color, 0xFF686868u);
      }
      EXPECT_EQ(v.color >> 24, 0xFFu);
      // Red equals blue, so checking the low byte alone is enough to find the brightest vertex.
      EXPECT_EQ(v.color & 0xFF, (v.color >> 16) & 0xFF);
      brightest = std::max(brightest, v.color & 0xFF);
    }
    // 0.41 + 0.6 * 0.9 where the light (100, 0, 0) is straight in front of the sheet.
    EXPECT_EQ(brightest, lightCount == 0 ? 104u : 242u);
  }
}

TEST(Cloth, BackFacingPartIsLitLikeTheFront) {
  FlagParameters owner;
  owner.lights[0].position = {40.0f, 30.0f, 100.0f};
  Cloth cloth(owner, kCornerA, kCornerB, kN);
  // Without a specular colour both sides would show the same ambient value and the specular
  // comparison would prove nothing.
  cloth.materialSpecular[0] = cloth.materialSpecular[1] = cloth.materialSpecular[2] = 1.0f;
  const uint32_t index = cloth.ParticleIndex(10, 12);
  const Vector3 normal = Vector3{0.3f, -0.2f, 1.0f}.Normalized();
  cloth.Particles()[index].normal = normal;
  cloth.LightAndProject(index);
  // Copied, because the second LightAndProject() overwrites this same vertex.
  const D3DTLVERTEX front = cloth.Vertices()[index];
  cloth.Particles()[index].normal = -normal;
  cloth.LightAndProject(index);
  const D3DTLVERTEX back = cloth.Vertices()[index];
  // Guards the comparison below: two vertices the light did not reach would also be equal.
  EXPECT_NE(front.color, 0xFF686868u);
  EXPECT_NE(front.specular, 0xFF020202u);
  EXPECT_EQ(front.color, back.color);
  EXPECT_EQ(front.specular, back.specular);
}

// At 640 x 480 the sheet at rest covers about 10 %..50 % of the width and 22 %..78 % of the height.
TEST(Cloth, ProjectionPlacesTheSheetOnTheLeft) {
  FlagParameters owner;
  owner.wind = {};
  Cloth cloth(owner, kCornerA, kCornerB, kN);
  cloth.Step();
  const D3DTLVERTEX& first = cloth.Vertices()[cloth.ParticleIndex(0, 0)];
  const D3DTLVERTEX& last = cloth.Vertices()[cloth.ParticleIndex(kN, kN)];
  const float scale = 1.7321125f;
  // World y runs across the screen and world x down it. The 0.6 in place of 1 moves the sheet 0.4
  // * 320 = 128 pixels left: 320 * (0.6 - 0.394) is about 66, a tenth of the width.
  EXPECT_NEAR(first.sx, 320.0f * (scale * -100.0f / (640.0f / 480.0f * 330.0f) + 0.6f), 0.01f);
  EXPECT_NEAR(first.sy, 240.0f * (scale * -108.0f / 330.0f + 1.0f), 0.01f);
  EXPECT_NEAR(first.sx / 640.0f, 0.10f, 0.01f);
  EXPECT_NEAR(last.sx / 640.0f, 0.50f, 0.01f);
  EXPECT_NEAR(first.sy / 480.0f, 0.22f, 0.01f);
  EXPECT_NEAR(last.sy / 480.0f, 0.78f, 0.01f);
  EXPECT_FLOAT_EQ(first.sz, 0.33f);
  EXPECT_EQ(first.rhw, 1.0f);
  EXPECT_EQ(last.tu, 1.0f);
  EXPECT_EQ(last.tv, 1.0f);
}

TEST(Cloth, DrawIssuesOneStripPerRow) {
  // The cloth is never handed the recorder, yet its draws land there, so the recorder has to exist
  // before Draw().
  RecordingRenderer recorder(640, 480);
  FlagParameters owner;
  Cloth cloth(owner, kCornerA, kCornerB, kN);
  cloth.Step();
  cloth.Draw();
  ASSERT_EQ(recorder.device.draws.size(), 30u);
  for (const RecordedDraw& draw : recorder.device.draws) {
    EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(draw.vertexFormat, D3DFVF_TLVERTEX);
    EXPECT_EQ(draw.indexCount, 62u);
  }
  // The last strip runs between the last two rows.
  const RecordedDraw& last = recorder.device.draws.back();
  // Strip 29 begins at particle (29, 0) and ends at (30, 30), whose texture coordinates are both
  // 1.
  EXPECT_EQ(last.vertices.front().tu, cloth.Vertices()[cloth.ParticleIndex(29, 0)].tu);
  EXPECT_EQ(last.vertices.back().tv, 1.0f);
}

}  // namespace
