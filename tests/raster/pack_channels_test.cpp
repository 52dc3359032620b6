// The 8-wide packing of a step's diffuse channels against the scalar routine's clamp and rounding,
// for values the interpolation can give and the hostile ones it must still take to 0..255.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/raster/span_kernel.h"
#include "raster/pack_channels_avx2.h"

namespace raster::testing {
namespace {

TEST(PackChannels, EightWideGivesTheScalarChannels) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> values = {nan,    -nan,   -inf,   -3e9f,  -256.0f, -0.6f, -0.5f,  -0.4f,
                               -0.0f,  0.0f,   0.49f,  0.5f,   0.51f,   1.0f,  127.5f, 254.49f,
                               254.5f, 255.0f, 255.4f, 255.5f, 256.0f,  3e9f,  1e30f,  inf};
  for (int v = 0; v <= 2550; ++v) values.push_back(static_cast<float>(v) * 0.1f);
  // Each channel takes the values at its own offset, so every value meets every position.
  const size_t n = values.size();
  for (size_t start = 0; start < n; start += 8) {
    float channels[4][8];
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 8; ++k) channels[c][k] = values[(start + k + 7 * c) % n];
    }
    uint32_t packed[8];
    PackChannels8(channels[0], channels[1], channels[2], channels[3], packed);
    for (int k = 0; k < 8; ++k) {
      const uint32_t expected = static_cast<uint32_t>(kernel::ToChannel(channels[3][k])) << 24 |
                                static_cast<uint32_t>(kernel::ToChannel(channels[0][k])) << 16 |
                                static_cast<uint32_t>(kernel::ToChannel(channels[1][k])) << 8 |
                                static_cast<uint32_t>(kernel::ToChannel(channels[2][k]));
      EXPECT_EQ(packed[k], expected)
          << "lane " << k << ": " << channels[0][k] << " " << channels[1][k] << " "
          << channels[2][k] << " " << channels[3][k];
    }
  }
}

}  // namespace
}  // namespace raster::testing
