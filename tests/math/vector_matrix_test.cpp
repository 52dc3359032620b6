/*
 * Tests the vector type, the 3x4 affine matrix and the 4x4 matrix, mostly by transforming simple
 * points whose images are easy to work out by hand. Quarter turns show the direction of rotation
 * and the order of composition; inverses and the two ways of building a rotation are checked
 * against each other. Zero tolerance marks results that must be exact, small ones allow for
 * rounding.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "math/matrix34.h"
#include "math/matrix44.h"
#include "math/vector3.h"
#include "math_expect.h"

namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;

TEST(Vector3Test, NormalizeZeroesTinyVectorsAndScalesOthers) {
  struct Case {
    Vector3 input;
    Vector3 expected;
  };
  // The cutoff for a vector treated as zero lies between lengths 1e-7 and 2e-6: the first becomes
  // zero instead of being blown up to unit length, the last is scaled to it. (3, 0, 4) has length
  // 5.
  const Case cases[] = {
      {{0.0f, 0.0f, 1e-7f}, {0.0f, 0.0f, 0.0f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{3.0f, 0.0f, 4.0f}, {0.6f, 0.0f, 0.8f}},
      {{0.0f, -2e-6f, 0.0f}, {0.0f, -1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    Vector3 v = c.input;
    const Vector3 copy = v.Normalized();
    EXPECT_EQ(v.x, c.input.x);  // Normalized leaves its operand alone
    EXPECT_EQ(v.z, c.input.z);
    // Must come after the checks above, since this call changes v itself. The changed vector, the
    // returned one and the earlier copy all have to agree.
    const Vector3 returned = v.Normalize();
    for (const Vector3& r : {v, returned, copy}) {
      EXPECT_FLOAT_EQ(r.x, c.expected.x);
      EXPECT_FLOAT_EQ(r.y, c.expected.y);
      EXPECT_FLOAT_EQ(r.z, c.expected.z);
    }
  }
}

TEST(Vector3Test, ArithmeticAndCross) {
  Vector3 a(1.0f, 2.0f, 3.0f);
  const Vector3 b(4.0f, -5.0f, 6.0f);
  ExpectNear(a + b, {5.0f, -3.0f, 9.0f}, 0.0f);
  ExpectNear(a - b, {-3.0f, 7.0f, -3.0f}, 0.0f);
  ExpectNear(a * 2.0f, {2.0f, 4.0f, 6.0f}, 0.0f);
  ExpectNear(b / 4.0f, {1.0f, -1.25f, 1.5f}, 0.0f);
  // x is 2 * 6 - 3 * -5 = 27. The product is perpendicular to a, so the dot product below is 27 +
  // 12 - 39 = 0.
  ExpectNear(Vector3::Cross(a, b), {27.0f, 6.0f, -13.0f}, 0.0f);
  EXPECT_EQ(Vector3::Dot(Vector3::Cross(a, b), a), 0.0f);
  EXPECT_FLOAT_EQ(Vector3(2.0f, 3.0f, 6.0f).Length(), 7.0f);

  // In-place forms change the vector and hand back the new value.
  ExpectNear(a += b, {5.0f, -3.0f, 9.0f}, 0.0f);
  ExpectNear(a, {5.0f, -3.0f, 9.0f}, 0.0f);
  ExpectNear(a -= b, {1.0f, 2.0f, 3.0f}, 0.0f);
  ExpectNear(a *= 3.0f, {3.0f, 6.0f, 9.0f}, 0.0f);
  ExpectNear(a /= 3.0f, {1.0f, 2.0f, 3.0f}, 1e-6f);
  ExpectNear(a.Set(7.0f, 8.0f, 9.0f), {7.0f, 8.0f, 9.0f}, 0.0f);
  ExpectNear(a, {7.0f, 8.0f, 9.0f}, 0.0f);
}

TEST(Matrix34Test, MultiplyAppliesRightOperandFirst) {
  const Matrix34 move = Matrix34::Translation(1.0f, 0.0f, 0.0f);
  const Matrix34 turn = Matrix34::RotationZ(kHalfPi);
  const Vector3 p(1.0f, 0.0f, 0.0f);
  // The turn takes (1, 0, 0) to (0, 1, 0) and the move then adds 1 to x. Swapped, the point moves
  // to (2, 0, 0) first and turns to (0, 2, 0).
  ExpectNear(Matrix34::TransformPoint(Matrix34::Multiply(move, turn), p), {1.0f, 1.0f, 0.0f},
             1e-6f);
  ExpectNear(Matrix34::TransformPoint(Matrix34::Multiply(turn, move), p), {0.0f, 2.0f, 0.0f},
             1e-6f);
  // Vectors ignore the translation.
  ExpectNear(Matrix34::TransformVector(Matrix34::Multiply(move, turn), p), {0.0f, 1.0f, 0.0f},
             1e-6f);
}

TEST(Matrix34Test, ElementaryRotationsFollowColumnConvention) {
  // Positive angles turn y towards z about the x axis, and y towards -x about the z axis. A
  // transposed matrix would flip both signs.
  ExpectNear(Matrix34::TransformPoint(Matrix34::RotationX(kHalfPi), {0.0f, 1.0f, 0.0f}),
             {0.0f, 0.0f, 1.0f}, 1e-6f);
  ExpectNear(Matrix34::TransformPoint(Matrix34::RotationZ(kHalfPi), {0.0f, 1.0f, 0.0f}),
             {-1.0f, 0.0f, 0.0f}, 1e-6f);
}

TEST(Matrix34Test, InverseRigidUndoesRotationThenTranslation) {
  const Matrix34 a =
      Matrix34::Multiply(Matrix34::Translation(1.0f, 2.0f, 3.0f), Matrix34::RotationX(0.3f));
  const Matrix34 inverse = Matrix34::InverseRigid(a);
  // Multiplying from both sides checks the rotation and the translation of the inverse together.
  ExpectNear(Matrix34::Multiply(inverse, a), Matrix34::kIdentity, 1e-6f);
  ExpectNear(Matrix34::Multiply(a, inverse), Matrix34::kIdentity, 1e-6f);
  // a sends the origin to (1, 2, 3), so its inverse must bring that point back.
  ExpectNear(Matrix34::TransformPoint(inverse, {1.0f, 2.0f, 3.0f}), {0.0f, 0.0f, 0.0f}, 1e-6f);
}

TEST(Matrix34Test, AxisAngleNormalizesItsAxis) {
  // Axes of length 5 and 0.25 must give the same result as unit ones; the second call also covers
  // the overload that takes a vector.
  ExpectNear(Matrix34::AxisAngle(0.7f, 5.0f, 0.0f, 0.0f), Matrix34::RotationX(0.7f), 1e-6f);
  ExpectNear(Matrix34::AxisAngle(-1.2f, Vector3(0.0f, 0.0f, 0.25f)), Matrix34::RotationZ(-1.2f),
             1e-6f);
  // A diagonal axis is left fixed, and the rotation keeps lengths.
  const Matrix34 r = Matrix34::AxisAngle(2.0f, 1.0f, 1.0f, 1.0f);
  ExpectNear(Matrix34::TransformVector(r, {2.0f, 2.0f, 2.0f}), {2.0f, 2.0f, 2.0f}, 1e-5f);
  EXPECT_NEAR(Matrix34::TransformVector(r, {1.0f, -2.0f, 0.5f}).Length(),
              Vector3(1.0f, -2.0f, 0.5f).Length(), 1e-5f);
}

TEST(Matrix34Test, AxisAngleWithZeroAxisIsIdentity) {
  // A zero axis has no direction to normalize, so the angle of 1 is ignored and the identity comes
  // back exactly.
  ExpectNear(Matrix34::AxisAngle(1.0f, 0.0f, 0.0f, 0.0f), Matrix34::kIdentity, 0.0f);
}

TEST(Matrix34Test, FromQuaternionMatchesAxisRotation) {
  const float h = 0.35f;
  // The scalar part comes first and the arguments use the half angle: h = 0.35 stands for a turn
  // of 0.7.
  ExpectNear(Matrix34::FromQuaternion(std::cos(h), std::sin(h), 0.0f, 0.0f),
             Matrix34::RotationX(2.0f * h), 1e-6f);
  ExpectNear(Matrix34::FromQuaternion(std::cos(h), 0.0f, 0.0f, std::sin(h)),
             Matrix34::RotationZ(2.0f * h), 1e-6f);
}

TEST(Matrix44Test, MultiplyAffineComposesWithFullFourthRow) {
  // A projective matrix whose fourth row is not (0, 0, 0, 1).
  const Matrix44 p = {{2, 0, 0.5f, 0, 0, 3, -0.25f, 0, 0, 0, -1.5f, -2, 0.1f, 0.2f, -1, 4}};
  const Matrix34 a =
      Matrix34::Multiply(Matrix34::Translation(-3.0f, 1.0f, 7.0f), Matrix34::RotationX(0.8f));
  const Vector3 point(0.5f, -1.5f, 2.0f);

  // Applying the combined matrix must equal applying a and then p. All four components are
  // compared as they are, without dividing by w, so an error in the fourth row can't hide.
  const Vector4 direct = Matrix44::TransformPoint(Matrix44::MultiplyAffine(p, a), point);
  const Vector4 staged = Matrix44::TransformPoint(p, Matrix34::TransformPoint(a, point));
  EXPECT_NEAR(direct.x, staged.x, 1e-5f);
  EXPECT_NEAR(direct.y, staged.y, 1e-5f);
  EXPECT_NEAR(direct.z, staged.z, 1e-5f);
  EXPECT_NEAR(direct.w, staged.w, 1e-5f);

  const Vector4 same = Matrix44::TransformPoint(Matrix44::kIdentity, point);
  EXPECT_EQ(same.x, point.x);
  EXPECT_EQ(same.y, point.y);
  EXPECT_EQ(same.z, point.z);
  // A point enters with an implied w of 1, which the identity passes through.
  EXPECT_EQ(same.w, 1.0f);
}

}  // namespace
