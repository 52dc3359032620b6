// Comparisons shared by the math tests.
#pragma once

#include <gtest/gtest.h>

#include "math/matrix34.h"
#include "math/vector3.h"

// A zero tolerance demands equal values, and a NaN fails at any tolerance.
inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Twelve elements, three rows of four; the message tells which one differs.
inline void ExpectNear(const Matrix34& actual, const Matrix34& expected, float tolerance) {
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
  }
}
