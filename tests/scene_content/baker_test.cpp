// The light baker on small fixture sets: ray casting, chart packing, light, shadow and ambient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "content/scene/light_baker.h"

namespace content::scene {
namespace {

TEST(RayCaster, FindsTheSameHitsAsTestingEveryTriangle) {
  uint32_t state = 12345;
  // A small generator with a fixed seed repeats the same rays and triangles on every run, so a
  // failing index can be reproduced. The unsigned product wraps by definition, and the upper 24
  // bits divided by 2^24 give a value from 0 up to but not including 1.
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / static_cast<double>(1 << 24);
  };
  std::vector<Triangle> triangles;
  for (int k = 0; k < 400; ++k) {
    // Braced lists evaluate their elements left to right, so the calls to next keep one order on
    // every compiler. Parentheses would not promise that, and the fixture could differ.
    const Vec3 c{next() * 100, next() * 100, next() * 100};
    triangles.push_back({c, c + Vec3{next() * 10, next() * 10, 0}, c + Vec3{0, next() * 10, 10}});
  }
  const RayCaster caster(triangles);
  EXPECT_EQ(caster.TriangleCount(), 400u);
  int hits = 0;
  for (int r = 0; r < 500; ++r) {
    const Vec3 origin{next() * 100, next() * 100, next() * 100};
    const Vec3 direction{next() - 0.5, next() - 0.5, next() - 0.5};
    // Minus one means no hit so far. The plain loop over all triangles is the reference: it keeps
    // the smallest distance between 0 and 200, and both Nearest and Occluded have to agree with it
    // for the same limit.
    double nearest = -1;
    for (const Triangle& t : triangles) {
      const double d = IntersectTriangle(t, origin, direction);
      if (d > 0 && d < 200 && (nearest < 0 || d < nearest)) nearest = d;
    }
    const double found = caster.Nearest(origin, direction, 200);
    if (nearest < 0) {
      EXPECT_LT(found, 0) << r;
    } else {
      ++hits;
      EXPECT_NEAR(found, nearest, 1e-9) << r;
    }
    EXPECT_EQ(caster.Occluded(origin, direction, 200), nearest > 0) << r;
  }
  EXPECT_GT(hits, 50);  // the fixture really exercises hits
}

SetObject Floor(const std::string& name, double half, int material = 0) {
  SetObject floor{name, {}, {}};
  // The corners run anticlockwise seen from above, so the first edge crossed with the second
  // points to +z and the floor faces up. Reversing them would leave it dark under the lights
  // placed above it.
  floor.patches.push_back(
      Quad({-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}, material, 25));
  return floor;
}

TEST(PackCharts, PlacesChartsApartInsideTheAtlasOrSaysTheyDoNotFit) {
  std::vector<SetObject> objects = {Floor("a", 50), Floor("b", 20)};
  for (Patch& p : Box({0, 0, 0}, {30, 10, 20}, 0, 10)) objects[1].patches.push_back(p);
  // Packing writes each chart's place into its patch, so the charts can be collected only after
  // this call.
  ASSERT_TRUE(PackCharts(objects, 128, 2.0));
  std::vector<Chart> charts;
  for (const SetObject& o : objects) {
    for (const Patch& p : o.patches) charts.push_back(p.chart);
  }
  EXPECT_EQ(charts[0].width, 51);  // 100 units at 2 per texel, plus the closing texel
  for (size_t a = 0; a < charts.size(); ++a) {
    const Chart& c = charts[a];
    EXPECT_GE(c.x, 1);
    EXPECT_GE(c.y, 1);
    EXPECT_LE(c.x + c.width + 1, 128);
    EXPECT_LE(c.y + c.height + 1, 128);
    for (size_t b = a + 1; b < charts.size(); ++b) {
      const Chart& d = charts[b];
      // Borders included, two charts share no texel.
      const bool apart = c.x + c.width + 1 <= d.x - 1 || d.x + d.width + 1 <= c.x - 1 ||
                         c.y + c.height + 1 <= d.y - 1 || d.y + d.height + 1 <= c.y - 1;
      EXPECT_TRUE(apart) << a << " " << b;
    }
  }
  // At half a unit per texel the large floor alone needs 100 / 0.5 + 1 = 201 texels, wider than
  // the atlas of 128, so no arrangement can succeed.
  EXPECT_FALSE(PackCharts(objects, 128, 0.5));
}

// The texel of a patch point, as the demo samples it through the lightmap coordinates.
Rgba TexelAt(const Image& atlas, const Patch& patch, double s, double t) {
  float u, v;
  // The coordinates depend on where the patch's chart was placed, so the patch must come from the
  // same objects that were handed to BakeLightmap, after the bake.
  LightmapUv(patch, atlas.Width(), s, t, u, v);
  return atlas.At(static_cast<int>(u * atlas.Width()), static_cast<int>(v * atlas.Height()));
}

BakeSettings Plain(Vec3 ambient, int occlusionRays = 0) {
  BakeSettings settings;
  settings.atlasSize = 64;
  settings.occlusionRays = occlusionRays;
  // The colour is captured by value because the settings outlive this call; a reference to the
  // parameter would dangle when the baker uses it.
  settings.ambient = [ambient](Vec3) { return ambient; };
  settings.threads = 2;
  return settings;
}

TEST(BakeLightmap, LightOneIsMidGreyAndUnusedTexelsAreNeutral) {
  std::vector<SetObject> objects = {Floor("suelo", 20)};
  const Image atlas = BakeLightmap(objects, {}, Plain({1, 0.5, 0}));
  const Rgba lit = TexelAt(atlas, objects[0].patches[0], 0.5, 0.5);
  // Light is stored at half scale: 1 becomes 128 and 0.5 becomes 64, which leaves room for light
  // up to about twice that before a byte is full. Texels outside the charts hold 128, the same as
  // light one.
  EXPECT_EQ(lit.r, 128);
  EXPECT_EQ(lit.g, 64);
  EXPECT_EQ(lit.b, 0);
  EXPECT_EQ(atlas.At(63, 63).r, 128);
  EXPECT_EQ(atlas.At(63, 63).b, 128);
}

TEST(BakeLightmap, ABoxShadowsTheFloorUnderItFromALightAbove) {
  std::vector<SetObject> objects = {Floor("suelo", 50), SetObject{"caja", {}, {}}};
  objects[1].patches = Box({-10, -10, 20}, {10, 10, 30}, 0, 10, 64, false);
  // Facing this light squarely gives 1.5 * 128 = 192. The light is 50 above the box's top and 80
  // above the floor, so the top's half width of 10 casts a shadow reaching 10 * 80 / 50 = 16 from
  // the centre. The sample at 0.75 lies at x = 25, clear of it.
  const BakeLight light{{0, 0, 80}, {1.5, 1.5, 1.5}, 1e6, 0.5, {}};
  const Image atlas = BakeLightmap(objects, {light}, Plain({0, 0, 0}));
  const Patch& floor = objects[0].patches[0];
  EXPECT_LT(TexelAt(atlas, floor, 0.5, 0.5).r, 5);     // under the box
  EXPECT_GT(TexelAt(atlas, floor, 0.75, 0.5).r, 150);  // beside it, nearly straight below
  // Farther out the light comes in at a slant: dimmer by the cosine.
  const int corner = TexelAt(atlas, floor, 0.02, 0.02).r;
  const double cosine = 80 / std::sqrt(80 * 80 + 2 * 48.0 * 48.0);
  EXPECT_NEAR(corner, 192 * cosine, 6);
  // The box's top faces the light; its underside sees none of it.
  EXPECT_GT(TexelAt(atlas, objects[1].patches[4], 0.5, 0.5).r, 150);
  EXPECT_LT(TexelAt(atlas, objects[1].patches[5], 0.5, 0.5).r, 5);
}

TEST(BakeLightmap, ALightSkipsItsExcludedObjectsAndSurfacesFacingAway) {
  // Two floors side by side, a light between and above them, another below them.
  std::vector<SetObject> objects = {Floor("suelo", 20), SetObject{"otro", {}, {}}};
  objects[1].patches.push_back(Quad({30, -20, 0}, {70, -20, 0}, {70, 20, 0}, {30, 20, 0}, 0, 20));
  const BakeLight above{{25, 0, 30}, {1, 1, 1}, 1e6, 0.5, {"otro"}};
  const BakeLight below{{25, 0, -40}, {1, 1, 1}, 1e6, 0.5, {}};
  const Image atlas = BakeLightmap(objects, {above, below}, Plain({0, 0, 0}));
  // Both floor centres are 25 to the side of the upper light, so only the exclusion makes them
  // differ: the first gets about 0.77 * 128 = 98, the second nothing. The lower light is behind
  // both surfaces and must add nothing to either.
  const double cosine = 30 / std::sqrt(25.0 * 25 + 30 * 30);
  EXPECT_NEAR(TexelAt(atlas, objects[0].patches[0], 0.5, 0.5).r, 128 * cosine, 5);
  EXPECT_LT(TexelAt(atlas, objects[1].patches[0], 0.5, 0.5).r, 3);
}

TEST(BakeLightmap, AmbientLightIsDimmerInACorner) {
  std::vector<SetObject> objects = {Floor("suelo", 40), SetObject{"muro", {}, {}}};
  objects[1].patches.push_back(Quad({40, 40, 0}, {40, -40, 0}, {40, -40, 40}, {40, 40, 40}, 0, 20));
  // The wall at x = 40 faces -x, into the floor's side.
  ASSERT_LT(objects[1].patches[0].surface(0.5, 0.5).normal.x, 0);
  const Image atlas = BakeLightmap(objects, {}, Plain({1, 1, 1}, 32));
  const Patch& floor = objects[0].patches[0];
  // This point is at x = -32, 72 units from the wall, and must lose no ambient light at all. The
  // other lies at the wall's foot, where blocked rays dim it, but not below 0.35 of the full
  // value, about 45.
  const int open = TexelAt(atlas, floor, 0.1, 0.5).r;
  const int corner = TexelAt(atlas, floor, 1.0, 0.5).r;
  EXPECT_EQ(open, 128);
  EXPECT_LT(corner, 110);
  EXPECT_GT(corner, 128 * 0.35 - 1);
}

TEST(BakeLightmap, TheResultDoesNotDependOnTheThreadCount) {
  std::vector<SetObject> a = {Floor("suelo", 50), SetObject{"caja", {}, {}}};
  a[1].patches = Box({-10, -10, 0}, {10, 10, 30}, 0, 10);
  // The copy is taken before either bake, because baking places charts in the objects it is given
  // and both runs must start from the same state.
  std::vector<SetObject> b = a;
  const BakeLight light{{20, 30, 60}, {1, 0.8, 0.5}, 60, 4, {}};
  BakeSettings one = Plain({0.2, 0.2, 0.3}, 8), many = one;
  one.threads = 1;
  many.threads = 4;
  const Image x = BakeLightmap(a, {light}, one), y = BakeLightmap(b, {light}, many);
  for (int j = 0; j < 64; ++j) {
    for (int i = 0; i < 64; ++i) {
      // The comparison is exact, without a tolerance. Sampling for the ambient rays and the light
      // must therefore depend on the texel and not on which thread handles it or in what order.
      ASSERT_EQ(x.At(i, j).r, y.At(i, j).r);
      ASSERT_EQ(x.At(i, j).b, y.At(i, j).b);
    }
  }
}

}  // namespace
}  // namespace content::scene
