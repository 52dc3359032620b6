// The whole-pixel arithmetic of the SIMD spans (16-bit words, span_words.h) against the scalar
// routine's channel arithmetic, for every input: a word that overflows near the top of a range
// would show only for a few values, which random pictures rarely reach.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/raster/span_kernel.h"
#include "platform/raster/span_simd.h"

namespace raster::testing {
namespace {

constexpr int kW = 4;
using U = simd::Lanes<kW>::U;

// Four pixels: channel value v in every channel of the first, and a mix over the others, so every
// word position of both halves is used.
U Pixels(int b, int g, int r, int a) {
  U p;
  for (int k = 0; k < kW; ++k) {
    const int rotate = k % 4;
    const int channels[4] = {b, g, r, a};
    p[k] = 0;
    for (int c = 0; c < 4; ++c) {
      p[k] |= static_cast<uint32_t>(channels[(c + rotate) % 4]) << (8 * c);
    }
  }
  return p;
}

int Channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xFF); }

TEST(SpanWords, ProductsAndSumsOfEveryPairOfChannels) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const U x = Pixels(a, b, a, b), y = Pixels(b, a, 255 - a, 255 - b);
      const U product = simd::Modulate<kW>(x, y), sum = simd::AddSaturated<kW>(x, y);
      for (int k = 0; k < kW; ++k) {
        for (int c = 0; c < 4; ++c) {
          const int cx = Channel(x[k], c), cy = Channel(y[k], c);
          ASSERT_EQ(Channel(product[k], c), Mul255(cx, cy)) << cx << " * " << cy;
          ASSERT_EQ(Channel(sum[k], c), Saturate(cx + cy)) << cx << " + " << cy;
        }
      }
    }
  }
}

// Every source channel, destination channel and source alpha, for each pair of factors the
// routines compute on whole pixels; the source's alpha is kept. A step of four pixels takes four
// alphas and three destination values at a time.
TEST(SpanWords, BlendsOfEveryChannelAndAlpha) {
  struct Case {
    BlendOp op;
    BlendFactor source, dest;
    U (*blend)(const SpanContext&, U, U);
  };
  const Case cases[] = {
      {BlendOp::kAdd, {1, 0, 0}, {1, 0, 0}, &simd::BlendPixels<kW, BlendOp::kAdd>},
      {BlendOp::kAddAlpha, {0, 0, 1}, {1, 0, 0}, &simd::BlendPixels<kW, BlendOp::kAddAlpha>},
      {BlendOp::kAlpha, {0, 0, 1}, {1, 0, -1}, &simd::BlendPixels<kW, BlendOp::kAlpha>},
      {BlendOp::kSourceColor, {0, 1, 0}, {1, -1, 0}, &simd::BlendPixels<kW, BlendOp::kSourceColor>},
      {BlendOp::kScaleAlpha, {0, 0, 1}, {0, 0, 1}, &simd::BlendPixels<kW, BlendOp::kScaleAlpha>},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(static_cast<int>(test.op));
    SpanContext context{};
    context.source = test.source;
    context.dest = test.dest;
    EXPECT_EQ(BlendOpOf(context), test.op);
    for (int alpha = 0; alpha < 256; alpha += kW) {
      for (int s = 0; s < 256; ++s) {
        for (int d = 0; d < 256; d += 3) {
          U source, dest;
          for (int k = 0; k < kW; ++k) {
            source[k] = static_cast<uint32_t>(alpha + k) << 24 | 0x010101u * s;
            dest[k] = static_cast<uint32_t>(std::min(d + 2, 255)) << 16 |
                      static_cast<uint32_t>(std::min(d + 1, 255)) << 8 | d;
          }
          const U out = test.blend(context, source, dest);
          for (int k = 0; k < kW; ++k) {
            for (int c = 0; c < 3; ++c) {
              const int expected =
                  kernel::BlendChannel(test.source, test.dest, s, Channel(dest[k], c), alpha + k);
              if (Channel(out[k], c) != expected) {
                FAIL() << "source " << s << " dest " << Channel(dest[k], c) << " alpha "
                       << alpha + k << ": " << Channel(out[k], c) << ", not " << expected;
              }
            }
            if (Channel(out[k], 3) != alpha + k) FAIL() << "alpha " << alpha + k << " not kept";
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace raster::testing
