// Pixel-level helpers shared by the span routines, Clear and the tests: channel arithmetic on
// 0..255 integers, texel decoding and target packing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/raster/raster.h"

namespace raster {

// Channels as 0..255 integers; int keeps the arithmetic free of promotions and overflow checks.
struct Rgba {
  int r, g, b, a;
};

inline Rgba Unpack(uint32_t argb) {
  return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
          static_cast<int>(argb & 0xFF), static_cast<int>(argb >> 24)};
}

inline uint32_t Pack(const Rgba& c) {
  return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
         (static_cast<uint32_t>(c.g) << 8) | static_cast<uint32_t>(c.b);
}

// round(a * b / 255) for a, b in 0..255, exact.
inline int Mul255(int a, int b) {
  const int t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline int Saturate(int v) { return std::min(v, 255); }

// 16-bit texel formats decode through one 64K-entry table each (0xAARRGGBB, alpha 255 when the
// format has none); the tables are built once, on first use.
const uint32_t* TexelTable(PixelFormat format);

// Whether a texture of this format carries its own alpha. P8 does not: the palette's alpha byte is
// ignored, as for a palette created without alpha.
inline bool FormatHasAlpha(PixelFormat format) {
  return format == PixelFormat::A1R5G5B5 || format == PixelFormat::A4R4G4B4;
}

inline int Expand5(int v) { return (v << 3) | (v >> 2); }
inline int Expand6(int v) { return (v << 2) | (v >> 4); }

inline uint32_t Read565(uint16_t p) {
  return 0xFF000000u | (static_cast<uint32_t>(Expand5(p >> 11)) << 16) |
         (static_cast<uint32_t>(Expand6((p >> 5) & 0x3F)) << 8) |
         static_cast<uint32_t>(Expand5(p & 0x1F));
}

// Ordered 4x4 dither thresholds in 1/255 units of the reduced channel. A row of the table is
// chosen by y & 3, an entry by x & 3; the flat table rounds to nearest instead of dithering.
struct DitherTable {
  int t[4][4];
};
const DitherTable& OrderedDither();
const DitherTable& NoDither();

// 8-bit channel to n-bit with threshold t (0..254): floor((c * max + t) / 255).
inline int Reduce(int c, int max, int t) { return (c * max + t) / 255; }

inline uint16_t Pack565(const Rgba& c, int t) {
  return static_cast<uint16_t>((Reduce(c.r, 31, t) << 11) | (Reduce(c.g, 63, t) << 5) |
                               Reduce(c.b, 31, t));
}

}  // namespace raster
