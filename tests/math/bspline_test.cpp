/*
 * Checks the uniform cubic B-spline blend of four control values at a parameter t from 0 to 1,
 * first against values worked out by hand and then for continuity between neighbouring segments.
 */
#include <gtest/gtest.h>

#include "math/bspline.h"

namespace {

TEST(CubicBSplineTest, EndpointsAndKnownValues) {
  struct Case {
    float p[4];
    float t;
    float expected;
  };
  // At t = 0 the weights are 1/6, 4/6, 1/6 and 0, giving 54 / 6 = 9; at t = 1 they shift along by
  // one value, giving 42 / 6 = 7.
  const Case cases[] = {
      {{6.0f, 12.0f, 0.0f, 30.0f}, 0.0f, (6.0f + 48.0f + 0.0f) / 6.0f},
      {{6.0f, 12.0f, 0.0f, 30.0f}, 1.0f, (12.0f + 0.0f + 30.0f) / 6.0f},
      // Weights at t = 1/2 are 1/48, 23/48, 23/48, 1/48.
      {{48.0f, 0.0f, 0.0f, 0.0f}, 0.5f, 1.0f},
      {{0.0f, 48.0f, 0.0f, 0.0f}, 0.5f, 23.0f},
      {{0.0f, 0.0f, 48.0f, 0.0f}, 0.5f, 23.0f},
      {{0.0f, 0.0f, 0.0f, 48.0f}, 0.5f, 1.0f},
      // Evenly spaced control values give a straight line; equal ones a constant.
      {{0.0f, 6.0f, 12.0f, 18.0f}, 0.25f, 7.5f},
      {{-2.5f, -2.5f, -2.5f, -2.5f}, 0.7f, -2.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(CubicBSpline(c.p[0], c.p[1], c.p[2], c.p[3], c.t), c.expected)
        << "t " << c.t << " p " << c.p[0] << ' ' << c.p[1] << ' ' << c.p[2] << ' ' << c.p[3];
  }
}

TEST(CubicBSplineTest, ConsecutiveSegmentsJoin) {
  const float p[5] = {1.0f, -4.0f, 2.5f, 9.0f, 3.0f};
  // Both sides reduce to (p[1] + 4 * p[2] + p[3]) / 6 = 2.5.
  EXPECT_FLOAT_EQ(CubicBSpline(p[0], p[1], p[2], p[3], 1.0f),
                  CubicBSpline(p[1], p[2], p[3], p[4], 0.0f));
}

}  // namespace
