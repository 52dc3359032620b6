#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "math/fast_sqrt.h"

namespace {

class FastRootTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { InitMathTables(); }
};

uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

TEST_F(FastRootTest, ExactBitPatterns) {
  struct Case {
    float x;
    uint32_t sqrtBits;
    uint32_t invBits;
  };
  const Case cases[] = {
      {4.0f, Bits(2.0f), Bits(0.49999997f)},
      {1.0f, Bits(1.0f), 0x3F7FFFFF},  // 0.99999994, not 1.0
      {16.0f, Bits(4.0f), Bits(0.24999999f)},
      {0.25f, Bits(0.5f), Bits(1.9999999f)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bits(FastSqrt(c.x)), c.sqrtBits) << c.x;
    EXPECT_EQ(Bits(FastInvSqrt(c.x)), c.invBits) << c.x;
  }
  EXPECT_EQ(Bits(FastSqrt(2.0f)), Bits(std::sqrt(2.0f)));
  EXPECT_EQ(Bits(FastInvSqrt(4.0f)), 0x3EFFFFFFu);
}

// Where the mantissa bits below the table index are zero, the table holds the root of x itself:
// the square root is then the correctly rounded one, and so is the reciprocal except at the first
// entry of each half (taken from the float just above).
TEST_F(FastRootTest, IndexedArgumentsGiveTheirTableEntryExactly) {
  int sqrtMismatches = 0;
  int invMismatches = 0;
  for (uint32_t exponent : {1u, 100u, 126u, 127u, 128u, 129u, 254u}) {
    for (uint32_t index = 1; index < (1u << 15); ++index) {
      const float x = std::bit_cast<float>((exponent << 23) | (index << 8));
      const float inverse = static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)));
      sqrtMismatches += Bits(FastSqrt(x)) != Bits(std::sqrt(x));
      invMismatches += Bits(FastInvSqrt(x)) != Bits(inverse);
    }
  }
  EXPECT_EQ(sqrtMismatches, 0);
  EXPECT_EQ(invMismatches, 0);
}

TEST_F(FastRootTest, ZeroGivesTinyRootAndHugeFiniteInverse) {
  // Exponent entry 0 is 2^-64, the mantissa entry that of sqrt(2).
  EXPECT_EQ(Bits(FastSqrt(0.0f)), (63u << 23) | (Bits(std::sqrt(2.0f)) & 0x7FFFFF));
  EXPECT_NEAR(FastSqrt(0.0f), 7.7e-20f, 0.05e-20f);
  const float inverse = FastInvSqrt(0.0f);
  EXPECT_TRUE(std::isfinite(inverse));
  EXPECT_NEAR(inverse / 1.3043e19f, 1.0f, 1e-3f);
  // What callers rely on: a zero vector scaled by it stays zero.
  EXPECT_EQ(0.0f * inverse, 0.0f);
  // Subnormals behave like zero, not like garbage.
  const float subnormal = std::numeric_limits<float>::denorm_min();
  EXPECT_LT(FastSqrt(subnormal), 2e-19f);
  EXPECT_TRUE(std::isfinite(FastInvSqrt(subnormal)));
  EXPECT_GT(FastInvSqrt(subnormal), 1e18f);
}

TEST_F(FastRootTest, NegativeArgumentsAreTakenAsTheirMagnitude) {
  for (float x : {-0.0f, -4.0f, -2.0f, -1e-30f, -3e38f}) {
    EXPECT_EQ(Bits(FastSqrt(x)), Bits(FastSqrt(-x))) << x;
    EXPECT_EQ(Bits(FastInvSqrt(x)), Bits(FastInvSqrt(-x))) << x;
  }
  EXPECT_EQ(Bits(FastSqrt(-std::numeric_limits<float>::infinity())),
            Bits(FastSqrt(std::numeric_limits<float>::infinity())));
}

TEST_F(FastRootTest, RelativeErrorBelowTwoToMinusFourteenOverNormalFloats) {
  const double bound = std::ldexp(1.0, -14);
  double worstSqrt = 0.0;
  double worstInv = 0.0;
  auto check = [&](float x) {
    const double exact = std::sqrt(static_cast<double>(x));
    worstSqrt = std::max(worstSqrt, std::fabs(FastSqrt(x) / exact - 1.0));
    worstInv = std::max(worstInv, std::fabs(FastInvSqrt(x) * exact - 1.0));
  };
  // Every table entry at a few exponents (both halves of each table), then random normal floats.
  for (uint32_t exponent : {1u, 126u, 127u, 128u, 129u, 200u, 253u, 254u}) {
    for (uint32_t mantissa = 0; mantissa < (1u << 23); mantissa += 0x80 + 0x3) {
      check(std::bit_cast<float>((exponent << 23) | mantissa));
    }
    check(std::bit_cast<float>((exponent << 23) | 0x7FFFFF));
  }
  std::mt19937 random(12345);
  std::uniform_int_distribution<uint32_t> normalBits(0x00800000u, 0x7F7FFFFFu);
  for (int i = 0; i < 200000; ++i) {
    check(std::bit_cast<float>(normalBits(random)));
  }
  EXPECT_LT(worstSqrt, bound);
  EXPECT_LT(worstInv, bound);
}

}  // namespace
