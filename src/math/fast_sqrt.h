// Table-driven square root and reciprocal square root for the effects' inner loops, good to about
// 15 significant bits. Both index two tables by the float's bit pattern: one by the exponent, one
// by the lowest exponent bit and the top 15 mantissa bits. InitMathTables fills the tables once
// at start-up; until then both functions return 0. Subnormal arguments (below about 1.2e-38) come
// out as for zero: a tiny root and a huge but finite reciprocal root, not accurate ones.
#pragma once

#include <bit>
#include <cstdint>

struct FastRootTables {
  static constexpr int kMantissaEntries = 65536;
  static constexpr int kExponentEntries = 256;

  static uint32_t sqrtMantissa[kMantissaEntries];
  static uint32_t sqrtExponent[kExponentEntries];
  static uint32_t invMantissa[kMantissaEntries];
  static uint32_t invExponent[kExponentEntries];

  // Negative arguments (sign bit set, -0 included) would index past the exponent tables; the sign
  // bit is dropped, so they are taken as their magnitude.
  static uint32_t ExponentIndex(uint32_t bits) { return (bits >> 23) & 0xFFu; }
  static uint32_t MantissaIndex(uint32_t bits) { return ((bits ^ 0x800000u) & 0xFFFF00u) >> 8; }
};

void InitMathTables();

inline float FastSqrt(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  return std::bit_cast<float>(FastRootTables::sqrtExponent[FastRootTables::ExponentIndex(bits)] |
                              FastRootTables::sqrtMantissa[FastRootTables::MantissaIndex(bits)]);
}

inline float FastInvSqrt(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  return std::bit_cast<float>(FastRootTables::invExponent[FastRootTables::ExponentIndex(bits)] |
                              FastRootTables::invMantissa[FastRootTables::MantissaIndex(bits)]);
}
