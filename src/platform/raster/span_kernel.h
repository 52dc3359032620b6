// The span routine, specialised at compile time over the axes that matter for speed. Only the
// complete variant (kGeneral) looks at state per pixel; the others read fixed coefficients.
#pragma once

#include <cmath>
#include <cstring>

#include "platform/raster/span.h"

namespace raster::kernel {

// The clamp comes before the cast because converting an out-of-range float to int is undefined.
// Adding 0.5 makes the truncation round to nearest, so 127.5 gives 128.
inline int ToChannel(float v) {  // NaN and out-of-range values land on 0 or 255
  v = v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f;
  return static_cast<int>(v + 0.5f);
}

// Gives 0..1 for any u: wrap may give exactly 1.0 (taken as index size below); NaN, and the NaN
// that wrapping an infinity makes, land on 0.
inline float Address(bool wrap, float u) {
  if (wrap) u -= std::floor(u);
  return u > 0.0f ? (u < 1.0f ? u : 1.0f) : 0.0f;
}

// Indices are held inside the texture whatever the coordinate arithmetic gave.
inline int Inside(int i, int size) { return i < 0 ? 0 : (i < size ? i : size - 1); }

// The 8-bit path looks a byte up in the palette and ORs in alphaOr; the 16-bit path takes its
// alpha from the lookup table alone.
template <bool kEight>
inline uint32_t Fetch(const StageTexture& t, int i, int j) {
  i = Inside(i, t.width);
  j = Inside(j, t.height);
  const uint8_t* row = t.pixels + static_cast<ptrdiff_t>(j) * t.pitch;
  if constexpr (kEight) {
    return t.lookup[row[i]] | t.alphaOr;
  } else {
    uint16_t p;
    std::memcpy(&p, row + 2 * i, 2);
    return t.lookup[p];
  }
}

// Blends two ARGB texels, f in 0..256, rounding to nearest; two channels per 32-bit lane pair.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  const uint32_t g = 256 - f;
  const uint32_t rb =
      (((a & 0x00FF00FFu) * g + (b & 0x00FF00FFu) * f + 0x00800080u) >> 8) & 0x00FF00FFu;
  // Alpha and green are shifted down before the multiply, so their products end up already in the
  // high bytes and need only the mask. With a = 0, b = 255 and f = 64 a channel gives (16320 +
  // 128) >> 8 = 64.
  const uint32_t ag =
      (((a >> 8) & 0x00FF00FFu) * g + ((b >> 8) & 0x00FF00FFu) * f + 0x00800080u) & 0xFF00FF00u;
  return rb | ag;
}

// Texel centres are at (i + 0.5) / size; coordinates carry 8 bits below the texel.
template <bool kEight, bool kLinear>
inline uint32_t Sample(const StageTexture& t, float u, float v) {
  u = Address(t.wrap, u);
  v = Address(t.wrap, v);
  if constexpr (!kLinear) {
    int i = static_cast<int>(u * t.scaleU) >> 8;
    int j = static_cast<int>(v * t.scaleV) >> 8;
    // Only a coordinate of exactly 1.0 gets here: for width 64, u = 1.0 scales to 16384 and gives
    // index 64, which becomes aboveU.
    i = i >= t.width ? t.aboveU : i;
    j = j >= t.height ? t.aboveV : j;
    return Fetch<kEight>(t, i, j);
  } else {
    // Taking off 128, half a texel, measures from texel centres. At u = 0, fu is -128, so i0 is -1
    // and the weight is 128: an even mix of texel belowU and texel 0.
    const int fu = static_cast<int>(u * t.scaleU) - 128;
    const int fv = static_cast<int>(v * t.scaleV) - 128;
    int i0 = fu >> 8, j0 = fv >> 8;
    // The right and lower neighbours are taken before i0 and j0 are replaced. Under clamping, -1
    // becomes 0, and adding 1 after that would give texel 1 instead of 0.
    int i1 = i0 + 1, j1 = j0 + 1;
    i0 = i0 < 0 ? t.belowU : i0;
    j0 = j0 < 0 ? t.belowV : j0;
    i1 = i1 >= t.width ? t.aboveU : i1;
    j1 = j1 >= t.height ? t.aboveV : j1;
    const uint32_t wu = static_cast<uint32_t>(fu & 255), wv = static_cast<uint32_t>(fv & 255);
    const uint32_t top = Lerp(Fetch<kEight>(t, i0, j0), Fetch<kEight>(t, i1, j0), wu);
    const uint32_t bottom = Lerp(Fetch<kEight>(t, i0, j1), Fetch<kEight>(t, i1, j1), wu);
    return Lerp(top, bottom, wv);
  }
}

template <TexFetch kFetch>
inline Rgba SampleAs(const StageTexture& t, float u, float v) {
  if constexpr (kFetch == TexFetch::kNone) {
    return {255, 255, 255, 255};
  } else {
    constexpr bool kEight = kFetch == TexFetch::kPoint8 || kFetch == TexFetch::kLinear8;
    constexpr bool kLinear = kFetch == TexFetch::kLinear16 || kFetch == TexFetch::kLinear8;
    return Unpack(Sample<kEight, kLinear>(t, u, v));
  }
}

inline Rgba SampleAny(const StageTexture& t, float u, float v) {
  switch (t.fetch) {
    case TexFetch::kPoint16:
      return SampleAs<TexFetch::kPoint16>(t, u, v);
    case TexFetch::kLinear16:
      return SampleAs<TexFetch::kLinear16>(t, u, v);
    case TexFetch::kPoint8:
      return SampleAs<TexFetch::kPoint8>(t, u, v);
    case TexFetch::kLinear8:
      return SampleAs<TexFetch::kLinear8>(t, u, v);
    default:
      return {255, 255, 255, 255};
  }
}

// The product is rounded to a byte before m scales it, and saturation comes last: two arguments of
// 128 with m = 2 give 2 * 64 = 128, while two of 255 give 510, held at 255.
inline int Apply(const Combiner& c, int a1, int a2) {
  return Saturate(c.m * Mul255(a1, a2) + c.p1 * a1 + c.p2 * a2);
}

inline Rgba Combine(const StageCombine& s, const Rgba* args) {
  const Rgba& c1 = args[s.color.arg1];
  const Rgba& c2 = args[s.color.arg2];
  return {Apply(s.color, c1.r, c2.r), Apply(s.color, c1.g, c2.g), Apply(s.color, c1.b, c2.b),
          Apply(s.alpha, args[s.alpha.arg1].a, args[s.alpha.arg2].a)};
}

// The factor is in units of 1/255. One minus source alpha is k0 = 1, k2 = -1, so an alpha of 64
// gives 191.
inline int Factor(const BlendFactor& f, int channel, int alpha) {
  return f.k0 * 255 + f.k1 * channel + f.k2 * alpha;
}

// Both factors read the source channel and alpha, even the one weighting d. Dividing the sum once
// rounds once: s = 200, d = 100, a = 128 under alpha blending gives (25600 + 12700 + 127) / 255 =
// 150.
inline int BlendChannel(const BlendFactor& sf, const BlendFactor& df, int s, int d, int a) {
  return Saturate((s * Factor(sf, s, a) + d * Factor(df, s, a) + 127) / 255);
}

// A NaN on either side matches no relation and fails whatever the mask. Mask 3 is less-or-equal:
// equal depths give relation 2, and 3 & 2 passes.
inline bool DepthPasses(int mask, float z, float stored) {
  const int relation = z < stored ? 1 : (z == stored ? 2 : (z > stored ? 4 : 0));
  return (mask & relation) != 0;
}

template <PixelFormat kTarget, DepthMode kDepth, TexFetch kTex0, bool kGeneral, bool kBlend,
          bool kSpecular>
void Span(const SpanContext& c, const RowAttributes& row, int y, int x0, int x1) {
  uint8_t* colorRow = c.target.color + static_cast<ptrdiff_t>(y) * c.target.colorPitch;
  // A target without depth leaves this null, so such a draw must use a mode that neither tests nor
  // writes depth.
  float* depthRow =
      c.target.depth ? c.target.depth + static_cast<ptrdiff_t>(y) * c.target.depthPitch : nullptr;
  const int* dither = c.dither->t[y & 3];
  const StageTexture& t0 = c.textures[0];
  for (int x = x0; x < x1; ++x) {
    const float fx = static_cast<float>(x);
    const float z = row.base[kZ] + row.step[kZ] * fx;
    if constexpr (kDepth == DepthMode::kLessEqualWrite || kDepth == DepthMode::kLessEqualTest) {
      // Written as a negated comparison so that a NaN depth is rejected too; z > depthRow[x] would
      // let it through.
      if (!(z <= depthRow[x])) continue;
    } else if constexpr (kGeneral) {
      // Mask 7 accepts everything, so the stored depth is not read and the row may be null.
      if (c.depthMask != 7 && !DepthPasses(c.depthMask, z, depthRow[x])) continue;
    }
    // Attributes are interpolated as value times q and divided back here for each pixel. Doing it
    // after the depth test spares hidden pixels the divide.
    const float w = 1.0f / (row.base[kQ] + row.step[kQ] * fx);
    auto at = [&](int i) { return (row.base[i] + row.step[i] * fx) * w; };
    Rgba args[3];
    args[0] = {ToChannel(at(kDiffuseR)), ToChannel(at(kDiffuseG)), ToChannel(at(kDiffuseB)),
               ToChannel(at(kDiffuseA))};
    args[1] = args[0];
    Rgba color;
    if constexpr (kGeneral) {
      color = args[0];
      for (int s = 0; s < c.stageCount; ++s) {
        const StageTexture& t = c.textures[s];
        // Current becomes the previous stage's result while args[0] stays the diffuse colour. With
        // no stages the loop is skipped and diffuse passes through.
        args[1] = color;
        args[2] = SampleAny(t, at(t.uAttribute), at(t.vAttribute));
        color = Combine(c.stages[s], args);
      }
    } else {
      args[2] = SampleAs<kTex0>(t0, at(t0.uAttribute), at(t0.vAttribute));
      color = Combine(c.stages[0], args);
    }
    if constexpr (kSpecular) {
      // Specular is added after the texture stages and before blending, and leaves alpha alone, so
      // the blend factors still see the combined alpha.
      color.r = Saturate(color.r + ToChannel(at(kSpecularR)));
      color.g = Saturate(color.g + ToChannel(at(kSpecularG)));
      color.b = Saturate(color.b + ToChannel(at(kSpecularB)));
    }
    if constexpr (kTarget == PixelFormat::X8R8G8B8) {
      uint32_t* p = reinterpret_cast<uint32_t*>(colorRow) + x;
      if constexpr (kBlend) {
        const Rgba d = Unpack(*p);
        color = {BlendChannel(c.source, c.dest, color.r, d.r, color.a),
                 BlendChannel(c.source, c.dest, color.g, d.g, color.a),
                 BlendChannel(c.source, c.dest, color.b, d.b, color.a), color.a};
      }
      *p = Pack(color);
    } else {
      uint16_t* p = reinterpret_cast<uint16_t*>(colorRow) + x;
      if constexpr (kBlend) {
        const Rgba d = Unpack(Read565(*p));
        color = {BlendChannel(c.source, c.dest, color.r, d.r, color.a),
                 BlendChannel(c.source, c.dest, color.g, d.g, color.a),
                 BlendChannel(c.source, c.dest, color.b, d.b, color.a), color.a};
      }
      *p = Pack565(color, dither[x & 3]);
    }
    if constexpr (kDepth == DepthMode::kLessEqualWrite || kDepth == DepthMode::kAlwaysWrite) {
      // Pixels that failed the test have already left through continue, so only drawn pixels
      // update the depth.
      depthRow[x] = z;
    } else if constexpr (kGeneral) {
      if (c.depthWrite) depthRow[x] = z;
    }
  }
}

// A row routine over a triangle's rows, as SpanFn takes them.
template <void (*kRow)(const SpanContext&, const RowAttributes&, int, int, int)>
void Rows(const SpanContext& c, const TriangleSetup& setup, int yFrom, int yTo) {
  RowAttributes row;
  // The steps hold for the whole triangle and are computed once; the bases depend on y and are
  // renewed for each row drawn.
  EvaluateSteps(setup, row);
  RowWalk walk(setup, yFrom, 0, c.target.width);
  for (int y = yFrom; y <= yTo; ++y) {
    int x0, x1;
    // Next takes no row number, so it must be called once for every y in order, even for rows that
    // cover nothing, to stay in step with the loop.
    if (!walk.Next(x0, x1)) continue;
    EvaluateBases(setup, y, row);
    kRow(c, row, y, x0, x1);
  }
}

}  // namespace raster::kernel
