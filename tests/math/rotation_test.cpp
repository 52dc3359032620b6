/*
 * Tests quaternion arithmetic, Slerp and the keyframe sampler built on rotations and positions.
 * Most rotations are about z, so an expected result can be written as a single angle and compared
 * as a matrix, where a quaternion and its negation count as equal. Bitwise comparison is kept for
 * results that must be exact.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "math/keyframe.h"
#include "math/quaternion.h"
#include "math_expect.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A unit quaternion holds the cosine and sine of half the rotation angle, scalar part first.
Quaternion AboutZ(float angle) { return {std::cos(angle / 2), 0.0f, 0.0f, std::sin(angle / 2)}; }

// Stricter than comparing values: 0 and -0 differ here, and so do q and -q.
bool SameBits(const Quaternion& a, const Quaternion& b) {
  return std::memcmp(&a, &b, sizeof(Quaternion)) == 0;
}

TEST(QuaternionTest, ArithmeticKeepsScalarFirst) {
  const Quaternion a(1.0f, 2.0f, 3.0f, 4.0f);
  const Quaternion b(-0.5f, 0.25f, 2.0f, -1.0f);
  // The inputs are exactly representable in binary, as are the sums and products, so no tolerance
  // is needed.
  EXPECT_TRUE(SameBits(a + b, Quaternion(0.5f, 2.25f, 5.0f, 3.0f)));
  EXPECT_TRUE(SameBits(a * 2.0f, Quaternion(2.0f, 4.0f, 6.0f, 8.0f)));
  EXPECT_TRUE(SameBits(-a, Quaternion(-1.0f, -2.0f, -3.0f, -4.0f)));
  EXPECT_EQ(Quaternion::Dot(a, b), -0.5f + 0.5f + 6.0f - 4.0f);
  ExpectNear(AboutZ(0.9f).ToMatrix(), Matrix34::RotationZ(0.9f), 1e-6f);
}

TEST(SlerpTest, NearlyParallelInputsReturnFirstExactly) {
  const Quaternion a = AboutZ(0.4f);
  // The last one is 0.001 rad away (sine of the half angle about 0.0005, below the threshold).
  const Quaternion cases[] = {a, -a, AboutZ(0.4f + 0.001f)};
  for (const Quaternion& b : cases) {
    for (float t : {0.0f, 0.3f, 1.0f}) {
      EXPECT_TRUE(SameBits(Slerp(t, a, b), a)) << "t " << t;
    }
  }
  // Just past the threshold it interpolates again.
  const Quaternion b = AboutZ(0.4f + 0.004f);
  // Halfway between 0.4 and 0.404 rad is 0.402, whose half angle is 0.201.
  EXPECT_NEAR(Slerp(0.5f, a, b).z, std::sin(0.201f), 1e-6f);
  EXPECT_NEAR(Slerp(1.0f, a, b).z, b.z, 1e-6f);
}

TEST(SlerpTest, InterpolatesAlongTheArcWithoutFlippingSigns) {
  struct Case {
    Quaternion b;
    float t;
    float expectedAngle;  // about z
  };
  // In the last case the quaternions lie 135 degrees apart, so half the way is 67.5 degrees; that
  // doubles to a rotation of -135 degrees, or -3/4 pi.
  const Case cases[] = {
      {AboutZ(kPi / 2), 0.5f, kPi / 4},
      {AboutZ(kPi / 2), 0.25f, kPi / 8},
      {AboutZ(kPi / 2), 1.0f, kPi / 2},
      {AboutZ(kPi / 2), 0.0f, 0.0f},
      // The negated target is the same rotation, but Slerp takes the long way round to it.
      {-AboutZ(kPi / 2), 0.5f, -3 * kPi / 4},
  };
  const Quaternion a = AboutZ(0.0f);
  for (const Case& c : cases) {
    ExpectNear(Slerp(c.t, a, c.b).ToMatrix(), Matrix34::RotationZ(c.expectedAngle), 1e-5f);
  }
}

class SampleKeyframesTest : public testing::Test {
 protected:
  static constexpr float kStartAngle = 0.3f;

  void SetUp() override {
    // Fills all four keys with distinct values; keys 2 and 3 are then overwritten with the pair
    // most tests sample between.
    for (int i = 0; i < 4; ++i) {
      keys[i].rotation = AboutZ(0.1f * static_cast<float>(i));
      keys[i].position = {static_cast<float>(i), 10.0f, -static_cast<float>(i)};
    }
    keys[2].rotation = AboutZ(kStartAngle);
    keys[2].position = {2.0f, 4.0f, 6.0f};
    keys[3].rotation = AboutZ(kStartAngle + kPi / 2);
    keys[3].position = {4.0f, 0.0f, 6.0f};
  }

  Keyframe keys[4];
};

TEST_F(SampleKeyframesTest, WholePositionGivesThatKey) {
  // The whole part of the position picks the key and the fraction blends towards the next one.
  // With no fraction, the key must come back without rounding error.
  const Matrix34 m = SampleKeyframes(keys, 2.0f);
  Matrix34 expected = keys[2].rotation.ToMatrix();
  expected.m[3] = 2.0f;
  expected.m[7] = 4.0f;
  expected.m[11] = 6.0f;
  ExpectNear(m, expected, 0.0f);
}

TEST_F(SampleKeyframesTest, HalfwayRotatesHalfAndMovesMidway) {
  Matrix34 expected = Matrix34::RotationZ(kStartAngle + kPi / 4);
  // Elements 3, 7 and 11 hold the translation, here the midpoint of (2, 4, 6) and (4, 0, 6).
  expected.m[3] = 3.0f;
  expected.m[7] = 2.0f;
  expected.m[11] = 6.0f;
  ExpectNear(SampleKeyframes(keys, 2.5f), expected, 1e-5f);

  // The sampler, unlike Slerp, takes the shorter arc to a negated key.
  keys[3].rotation = -keys[3].rotation;
  ExpectNear(SampleKeyframes(keys, 2.5f), expected, 1e-5f);
}

TEST_F(SampleKeyframesTest, ReadsOnlyTheTwoKeysAroundT) {
  // Neighbouring keys garbage: nothing outside keys[1] and keys[2] may show.
  keys[0].position = {NAN, NAN, NAN};
  keys[3].position = {NAN, NAN, NAN};
  const Matrix34 m = SampleKeyframes(keys, 1.75f);
  for (float e : m.m) {
    EXPECT_FALSE(std::isnan(e));
  }
  // Position 1.75 weighs key 1 by 0.25 and key 2 by 0.75, so x is 1.75 and y is 5.5.
  EXPECT_FLOAT_EQ(m.m[3], 1.0f * 0.25f + 2.0f * 0.75f);
  EXPECT_FLOAT_EQ(m.m[7], 10.0f * 0.25f + 4.0f * 0.75f);
}

}  // namespace
