#include "math/fast_sqrt.h"

#include <cmath>

uint32_t FastRootTables::sqrtMantissa[kMantissaEntries];
uint32_t FastRootTables::sqrtExponent[kExponentEntries];
uint32_t FastRootTables::invMantissa[kMantissaEntries];
uint32_t FastRootTables::invExponent[kExponentEntries];

namespace {

constexpr uint32_t kMantissaMask = 0x7FFFFF;
constexpr uint32_t kOneBits = 0x3F800000;  // 1.0f: mantissa v in [1, 2)
constexpr uint32_t kTwoBits = 0x40000000;  // 2.0f: mantissa v in [2, 4)
constexpr int kHalf = FastRootTables::kMantissaEntries / 2;

uint32_t MantissaOf(float value) { return std::bit_cast<uint32_t>(value) & kMantissaMask; }

float FloatOf(uint32_t bits) { return std::bit_cast<float>(bits); }

// sqrt is correctly rounded in float already.
uint32_t SqrtMantissa(uint32_t vBits) { return MantissaOf(std::sqrt(FloatOf(vBits))); }

// Worked in double and rounded once: in float, 1/sqrt(v) would round twice.
uint32_t InvSqrtMantissa(uint32_t vBits) {
  const double v = FloatOf(vBits);
  return MantissaOf(static_cast<float>(1.0 / std::sqrt(v)));
}

}  // namespace

void InitMathTables() {
  for (int j = 0; j < kHalf; ++j) {
    const uint32_t low = kOneBits | (static_cast<uint32_t>(j) << 8);
    const uint32_t high = kTwoBits | (static_cast<uint32_t>(j) << 8);
    FastRootTables::sqrtMantissa[j] = SqrtMantissa(low);
    FastRootTables::sqrtMantissa[kHalf + j] = SqrtMantissa(high);
    // 1/sqrt(1) = 1.0 would need the exponent one above the rest of its half, so the first entry
    // of each half comes from the float just above, keeping every result in [0.5, 1).
    FastRootTables::invMantissa[j] = InvSqrtMantissa(j == 0 ? kOneBits | 1 : low);
    FastRootTables::invMantissa[kHalf + j] = InvSqrtMantissa(j == 0 ? kTwoBits | 1 : high);
  }
  for (int e = 0; e < FastRootTables::kExponentEntries; ++e) {
    // Signed shifts round toward minus infinity, which is what odd negative exponents need.
    FastRootTables::sqrtExponent[e] = static_cast<uint32_t>(((e - 127) >> 1) + 127) << 23;
    FastRootTables::invExponent[e] = static_cast<uint32_t>(((126 - e) >> 1) + 127) << 23;
  }
}
