// The covered columns of consecutive rows, stepped from one row to the next, against the columns
// each row's own division gives; and triangles beside the target, dropped at set-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/raster/setup.h"

#ifndef ZORVAK_TEST_HARDWARE_DEVICE  // the rasterizer's own set-up: one device is enough

namespace raster {
namespace {

SetupVertex At(double x, double y) {
  SetupVertex v{};
  v.x = x;
  v.y = y;
  return v;
}

struct Triangle {
  SetupVertex v[3];
};

// Clockwise on screen (y down), as set-up takes them.
Triangle Clockwise(SetupVertex a, SetupVertex b, SetupVertex c) {
  const double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
  if (area < 0) std::swap(b, c);
  return {{a, b, c}};
}

// Hand-made shapes where a stepped bound slips most easily, then seeded random ones from tiny to
// as wide as the guard band.
std::vector<Triangle> Shapes() {
  std::vector<Triangle> shapes = {
      Clockwise(At(0, 0), At(40, 0), At(0, 30)),                // horizontal top, vertical left
      Clockwise(At(3.5, -2), At(36.25, 29.75), At(-4, 29)),     // horizontal-ish bottom
      Clockwise(At(10.1, 1.3), At(10.2, 60.7), At(10.15, 30)),  // a sliver holding few centres
      Clockwise(At(-300, 5), At(20, 6), At(-100, 44)),          // beyond the left side
      Clockwise(At(60, 3), At(500, 9), At(30, 41)),             // beyond the right side
      Clockwise(At(-5e5, -3e5), At(5e5, 20), At(17, 4e5)),      // guard-band sized
      Clockwise(At(0.00390625, 2), At(63.99609375, 2.5), At(32, 47.99609375)),
  };
  uint32_t seed = 2024;
  auto next = [&seed](double scale) {
    seed = seed * 1664525u + 1013904223u;
    return (static_cast<double>(seed >> 8) / (1 << 24) - 0.5) * scale;
  };
  for (int i = 0; i < 300; ++i) {
    const double scale = i < 100 ? 6 : (i < 200 ? 200 : 2e5);
    const double cx = 32 + next(80), cy = 24 + next(60);
    shapes.push_back(Clockwise(At(cx + next(scale), cy + next(scale)),
                               At(cx + next(scale), cy + next(scale)),
                               At(cx + next(scale), cy + next(scale))));
  }
  return shapes;
}

TEST(RowWalk, GivesEachRowsDividedColumnsFromAnyStartRowAndClip) {
  constexpr int kWidth = 64, kHeight = 48;
  const int clips[][2] = {{0, kWidth}, {13, 40}};
  int rows = 0, covered = 0;
  for (const Triangle& t : Shapes()) {
    TriangleSetup setup;
    // Set up against a wide target, so the walk also meets rows that miss the clip.
    if (!SetUpTriangle(t.v[0], t.v[1], t.v[2], 1 << 21, kHeight, setup)) continue;
    for (const auto& clip : clips) {
      // Bands start anywhere in the triangle: the first row, one past it, a band's top.
      for (int start : {setup.yMin, setup.yMin + 1, (setup.yMin / 8 + 1) * 8}) {
        if (start > setup.yMax) continue;
        RowWalk walk(setup, start, clip[0], clip[1]);
        for (int y = start; y <= setup.yMax; ++y) {
          int x0 = -1, x1 = -1, w0 = -1, w1 = -1;
          const bool divided = RowSpan(setup, y, clip[0], clip[1], x0, x1);
          const bool walked = walk.Next(w0, w1);
          ASSERT_EQ(walked, divided) << "row " << y << " from " << start;
          if (divided) {
            ASSERT_EQ(w0, x0) << "row " << y << " from " << start;
            ASSERT_EQ(w1, x1) << "row " << y << " from " << start;
            ++covered;
          }
          ++rows;
        }
      }
    }
  }
  // The shapes must exercise both outcomes, or the comparison proves little.
  EXPECT_GT(covered, 1000);
  EXPECT_GT(rows - covered, 1000);
}

TEST(SetUp, DropsATriangleOnlyWhenNoColumnOfTheTargetCanHoldItsCentres) {
  constexpr int kWidth = 16, kHeight = 16;
  const double kStep = 1.0 / kSubPixelScale;
  struct Case {
    double left, right;  // the triangle's columns
    bool kept;
  } cases[] = {
      {-9, 0, true},                            // a vertex on column 0's centre may cover it
      {-9, -kStep, false},     {15, 30, true},  // and on the last column's
      {15 + kStep, 30, false}, {-9, 30, true},
  };
  for (const Case& c : cases) {
    const Triangle t = Clockwise(At(c.left, 0), At(c.right, 8), At(c.left, 16));
    TriangleSetup setup;
    EXPECT_EQ(SetUpTriangle(t.v[0], t.v[1], t.v[2], kWidth, kHeight, setup), c.kept)
        << c.left << ".." << c.right;
  }
  // Whatever it drops covers no centre of the target.
  for (const Triangle& t : Shapes()) {
    TriangleSetup narrow, wide;
    if (SetUpTriangle(t.v[0], t.v[1], t.v[2], kWidth, kHeight, narrow)) continue;
    if (!SetUpTriangle(t.v[0], t.v[1], t.v[2], 1 << 21, kHeight, wide)) continue;
    for (int y = wide.yMin; y <= wide.yMax; ++y) {
      int x0, x1;
      EXPECT_FALSE(RowSpan(wide, y, 0, kWidth, x0, x1)) << "row " << y;
    }
  }
}

}  // namespace
}  // namespace raster

#endif
