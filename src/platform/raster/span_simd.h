// The span routine on W pixels at a time (4 with SSE2, 8 with AVX2), in GCC vector types so one
// source serves both widths. Every lane computes exactly what the scalar routine in
// span_kernel.h computes for its pixel, with the same float operations in the same order, so the
// bytes written are the same for every width. Textures are read through their 32-bit texels.
//
// Included by the files of each instruction set's table slices, each compiled for its own target.
#pragma once

#include <cstring>

#ifdef __AVX2__
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <type_traits>

#include "platform/raster/span.h"

namespace raster::simd {

template <int W>
struct Lanes;

template <>
struct Lanes<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef int32_t I __attribute__((vector_size(16)));
  typedef uint32_t U __attribute__((vector_size(16)));
  typedef uint16_t H __attribute__((vector_size(16)));
};

template <>
struct Lanes<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef int32_t I __attribute__((vector_size(32)));
  typedef uint32_t U __attribute__((vector_size(32)));
  typedef uint16_t H __attribute__((vector_size(32)));
};

template <int W>
struct Color {
  typename Lanes<W>::I r, g, b, a;
};

// x in every lane, as it is (0 + x would turn -0 into +0).
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::F Splat(float x) {
  using F = typename Lanes<W>::F;
#ifdef __AVX2__
  if constexpr (W == 8) return (F)_mm256_set1_ps(x);
#endif
#ifdef __SSE2__
  if constexpr (W == 4) return (F)_mm_set1_ps(x);
#endif
  F v;
  for (int k = 0; k < W; ++k) v[k] = x;
  return v;
}

// One attribute's plane along a row, base + step * x, as vectors.
template <int W>
struct Plane {
  typename Lanes<W>::F base, step;
};

}  // namespace raster::simd

#include "platform/raster/span_words.h"

namespace raster::simd {

template <int W>
inline typename Lanes<W>::I ToChannel(typename Lanes<W>::F v) {
  using F = typename Lanes<W>::F;
  using I = typename Lanes<W>::I;
  const F zero = F{};
  const F top = zero + 255.0f;
  v = v > zero ? (v < top ? v : top) : zero;  // NaN lands on 0, as in the scalar routine
  return __builtin_convertvector(v + 0.5f, I);
}

template <int W>
inline typename Lanes<W>::I Min255(typename Lanes<W>::I v) {
  return v < 255 ? v : 255;
}

// round(a * b / 255), exact for a, b in 0..255.
template <int W>
inline typename Lanes<W>::I Mul255(typename Lanes<W>::I a, typename Lanes<W>::I b) {
  const typename Lanes<W>::I t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

// floor(x / 255) for 0 <= x < 2^20: a shift estimate, then one correction step.
template <int W>
inline typename Lanes<W>::I Div255(typename Lanes<W>::I x) {
  using I = typename Lanes<W>::I;
  I q = (x + 1 + (x >> 8)) >> 8;
  const I r = x - q * 255;
  q += (r >= 255) & 1;
  q -= (r < 0) & 1;
  return q;
}

// u - floor(u), exact. SSE2 has no floor instruction: there the whole part comes from a
// truncating conversion, exact for |u| < 2^23; beyond that every float is whole and the fraction
// is 0. NaN stays NaN (and an infinity may become one): Address takes both to 0, as the scalar
// routine's u - floor(u) does.
template <int W>
inline typename Lanes<W>::F Fraction(typename Lanes<W>::F u) {
  using F = typename Lanes<W>::F;
  using I = typename Lanes<W>::I;
#ifdef __AVX2__
  if constexpr (W == 8) return u - (F)_mm256_floor_ps((__m256)u);
#endif
  const F big = F{} + 8388608.0f;
  const F magnitude = u < 0 ? -u : u;
  const F small = magnitude < big ? u : F{};
  F whole = __builtin_convertvector(__builtin_convertvector(small, I), F);
  whole = whole > small ? whole - 1.0f : whole;
  const F fraction = small - whole;
  return magnitude < big ? fraction : (u == u ? F{} : u);
}

// As the scalar Address: 0..1 for any u, NaN on 0.
template <int W>
inline typename Lanes<W>::F Address(bool wrap, typename Lanes<W>::F u) {
  using F = typename Lanes<W>::F;
  if (wrap) u = Fraction<W>(u);
  const F zero = F{};
  const F one = zero + 1.0f;
  return u > zero ? (u < one ? u : one) : zero;
}

// A texture's fields as the lanes read them, made once a triangle: the steps then take each as a
// vector from the routine's own frame, where loading a field from the texture and broadcasting it
// again at every step cost a third of the light-map routine's instructions.
template <int W>
struct Sampler {
  const uint32_t* texels;
  typename Lanes<W>::F scaleU, scaleV;
  typename Lanes<W>::I width, height, belowU, aboveU, belowV, aboveV;
  int texelCount;  // width * height: a run's loads end within it
  bool wrap;
  bool runs;  // whether this row's steps may find their texels in runs (RunsLikely)
};

template <int W>
inline Sampler<W> MakeSampler(const StageTexture& t) {
  using I = typename Lanes<W>::I;
  return {t.texels,
          Splat<W>(t.scaleU),
          Splat<W>(t.scaleV),
          I{} + t.width,
          I{} + t.height,
          I{} + t.belowU,
          I{} + t.aboveU,
          I{} + t.belowV,
          I{} + t.aboveV,
          t.width * t.height,
          t.wrap,
          false};
}

// Whether a row's steps are likely to find their texels in one run of a texture row (FetchRun):
// the texture magnified along the row, the eight pixels of a step spanning at most about 16
// texels across and half a row down, by the largest change of its coordinates along the row.
// Where they are not, trying costs more than it saves (the deformation and the sky cross rows
// in most steps). A coordinate c / q changes by |c' q - c q'| / q^2 a pixel.
inline bool RunsLikely(const RowAttributes& row, const StageTexture& t, int x0, int x1) {
  const float bq = row.base[kQ], sq = row.step[kQ];
  const float qa = bq + sq * static_cast<float>(x0), qb = bq + sq * static_cast<float>(x1 - 1);
  const float q2 = qa * qa < qb * qb ? qa * qa : qb * qb;
  auto change = [&](int a) {
    const float d = row.step[a] * bq - row.base[a] * sq;
    return d < 0 ? -d : d;
  };
  return 7.0f * change(t.uAttribute) * static_cast<float>(t.width) <= 16.0f * q2 &&
         7.0f * change(t.vAttribute) * static_cast<float>(t.height) <= 0.5f * q2;
}

template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U Gather(const uint32_t* texels,
                                                          typename Lanes<W>::I index) {
#ifdef __AVX2__
  if constexpr (W == 8) {
    __m256i i;
    std::memcpy(&i, &index, sizeof i);
    const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(texels), i, 4);
    typename Lanes<W>::U out;
    std::memcpy(&out, &g, sizeof out);
    return out;
  }
#endif
  typename Lanes<W>::U out;
  for (int k = 0; k < W; ++k) out[k] = texels[index[k]];
  return out;
}

// Whether any lane is set (lanes are 0 or all ones).
template <int W>
[[gnu::always_inline]] inline bool AnyLane(typename Lanes<W>::I v) {
#ifdef __AVX2__
  if constexpr (W == 8) {
    __m256i m;
    std::memcpy(&m, &v, sizeof m);
    return _mm256_testz_si256(m, m) == 0;
  }
#endif
#ifdef __SSE2__
  if constexpr (W == 4) {
    __m128i m;
    std::memcpy(&m, &v, sizeof m);
    return _mm_movemask_epi8(m) != 0;
  }
#endif
  bool any = false;
  for (int k = 0; k < W; ++k) any = any || v[k] != 0;
  return any;
}

#ifdef __AVX2__
// texels[index] and texels[index + 1] for 8 lanes, through two gathers of 64 bits.
[[gnu::always_inline]] inline void GatherPairs(const uint32_t* texels, Lanes<8>::I index,
                                               Lanes<8>::U& left, Lanes<8>::U& right) {
  __m256i i;
  std::memcpy(&i, &index, sizeof i);
  const auto* base = reinterpret_cast<const long long*>(texels);
  // Lanes 0-3 and 4-7, each as (left, right) pairs: L0 R0 L1 R1 | L2 R2 L3 R3.
  const __m256 low =
      _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(i), 4));
  const __m256 high =
      _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(i, 1), 4));
  // Even elements are the left texels, odd the right: L0 L1 L4 L5 | L2 L3 L6 L7, put in order.
  const __m256i l = _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8);
  const __m256i r = _mm256_permute4x64_epi64(
      _mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
  std::memcpy(&left, &l, sizeof left);
  std::memcpy(&right, &r, sizeof right);
}

// Where every lane reads the same two rows and its texels lie within a run of 8 or 16 of a row
// (a magnified texture: the scene's light maps most of all), the texels come from plain loads of
// the run, each lane's put in place by a permute: gathers are slow on some processors (Zen 4
// among them). Returns false, fetching nothing, where the lanes' texels are further apart or a
// load would end past the texture's last texel.
[[gnu::always_inline]] inline bool FetchRun(const uint32_t* texels, int texelCount,
                                            Lanes<8>::I row0, Lanes<8>::I row1, Lanes<8>::I i0,
                                            Lanes<8>::I i1, Lanes<8>::U& left0, Lanes<8>::U& right0,
                                            Lanes<8>::U& left1, Lanes<8>::U& right1) {
  using I = Lanes<8>::I;
  using U = Lanes<8>::U;
  auto in = [](I v) {
    __m256i m;
    std::memcpy(&m, &v, sizeof m);
    return m;
  };
  auto out = [](__m256i m) {
    U v;
    std::memcpy(&v, &m, sizeof v);
    return v;
  };
  // The lanes' least left texel, in every lane.
  __m256i first = in(i0);
  first = _mm256_min_epi32(first, _mm256_permute4x64_epi64(first, 0x4E));
  first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, 0x4E));
  first = _mm256_min_epi32(first, _mm256_shuffle_epi32(first, 0xB1));
  I start;
  std::memcpy(&start, &first, sizeof start);
  const I left = i0 - start, right = i1 - start;
  // Both offsets are at most 15 (at most 7) exactly where their bits above the fourth (third)
  // are clear; a right texel left of the run (a wrap) is negative and has them set.
  const I spread = left | right;
  const __m256i r0 = in(row0), r1 = in(row1);
  const I sameRows = (I)_mm256_and_si256(
      _mm256_cmpeq_epi32(r0, _mm256_broadcastd_epi32(_mm256_castsi256_si128(r0))),
      _mm256_cmpeq_epi32(r1, _mm256_broadcastd_epi32(_mm256_castsi256_si128(r1))));
  if (AnyLane<8>(((spread & ~15) != 0) | ~sameRows)) return false;
  const bool twoLoads = AnyLane<8>((spread & ~7) != 0);
  const int from0 = row0[0] + start[0], from1 = row1[0] + start[0];
  if ((from0 > from1 ? from0 : from1) + (twoLoads ? 16 : 8) > texelCount) return false;
  const __m256i l = in(left), r = in(right);
  auto load = [&](int at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + at));
  };
  if (!twoLoads) {
    const __m256i a0 = load(from0), a1 = load(from1);
    left0 = out(_mm256_permutevar8x32_epi32(a0, l));
    right0 = out(_mm256_permutevar8x32_epi32(a0, r));
    left1 = out(_mm256_permutevar8x32_epi32(a1, l));
    right1 = out(_mm256_permutevar8x32_epi32(a1, r));
    return true;
  }
  // The permute reads an index's low three bits; offsets 8 to 15 take the second load.
  const __m256i highL = _mm256_cmpgt_epi32(l, _mm256_set1_epi32(7));
  const __m256i highR = _mm256_cmpgt_epi32(r, _mm256_set1_epi32(7));
  auto pick = [&](int at, __m256i index, __m256i high) {
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(load(at), index),
                              _mm256_permutevar8x32_epi32(load(at + 8), index), high);
  };
  left0 = out(pick(from0, l, highL));
  right0 = out(pick(from0, r, highR));
  left1 = out(pick(from1, l, highL));
  right1 = out(pick(from1, r, highR));
  return true;
}
#endif

// As the scalar Lerp, on 16-bit halves: a channel's a * (256 - f) + b * f + 128 is at most
// 65408, so each half holds its sum without a carry and 16-bit multiplies give the same bytes.
template <int W>
inline typename Lanes<W>::U Lerp(typename Lanes<W>::U a, typename Lanes<W>::U b,
                                 typename Lanes<W>::U f) {
  using U = typename Lanes<W>::U;
  using H = typename Lanes<W>::H;
  const H g2 = (H)((256 - f) | ((256 - f) << 16));
  const H f2 = (H)(f | (f << 16));
  const H rb = ((H)(a & 0x00FF00FFu) * g2 + (H)(b & 0x00FF00FFu) * f2 + 0x80) >> 8;
  const H ag =
      ((H)((a >> 8) & 0x00FF00FFu) * g2 + (H)((b >> 8) & 0x00FF00FFu) * f2 + 0x80) & 0xFF00;
  return (U)rb | (U)ag;
}

// No coordinate (NaN, infinite, huge) reads outside the texture, without a clamp per index:
// addressing leaves u and v in 0..1 (NaN taken to 0), and scaleU is width * 256 exactly, so the
// product lies in 0..width * 256 and the point index in 0..width, the linear ones in -1..width.
// The only indices outside are -1 and width, and those become belowU and aboveU (wrap or clamp).
// Scaled sizes stay far below 2^24, where the product and its conversion are exact enough.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U Sample(const Sampler<W>& t, bool linear,
                                                          typename Lanes<W>::F u,
                                                          typename Lanes<W>::F v) {
  using I = typename Lanes<W>::I;
  using U = typename Lanes<W>::U;
  u = Address<W>(t.wrap, u);
  v = Address<W>(t.wrap, v);
  if (!linear) {
    I i = __builtin_convertvector(u * t.scaleU, I) >> 8;
    I j = __builtin_convertvector(v * t.scaleV, I) >> 8;
    i = i >= t.width ? t.aboveU : i;
    j = j >= t.height ? t.aboveV : j;
    return Gather<W>(t.texels, j * t.width + i);
  }
  const I fu = __builtin_convertvector(u * t.scaleU, I) - 128;
  const I fv = __builtin_convertvector(v * t.scaleV, I) - 128;
  I i0 = fu >> 8, j0 = fv >> 8;
  I i1 = i0 + 1, j1 = j0 + 1;
  i0 = i0 < 0 ? t.belowU : i0;
  j0 = j0 < 0 ? t.belowV : j0;
  i1 = i1 >= t.width ? t.aboveU : i1;
  j1 = j1 >= t.height ? t.aboveV : j1;
  const U wu = __builtin_convertvector(fu & 255, U);
  const U wv = __builtin_convertvector(fv & 255, U);
  const I row0 = j0 * t.width, row1 = j1 * t.width;
#ifdef __AVX2__
  if constexpr (W == 8) {
    U left0, right0, left1, right1;
    if (t.runs &&
        FetchRun(t.texels, t.texelCount, row0, row1, i0, i1, left0, right0, left1, right1)) {
      return Lerp<W>(Lerp<W>(left0, right0, wu), Lerp<W>(left1, right1, wu), wv);
    }
    // Away from the edges each lane's two texels of a row lie side by side: one 64-bit gather
    // fetches both, half the loads of two 32-bit ones.
    if (!AnyLane<W>((i1 - i0) != 1)) {
      GatherPairs(t.texels, row0 + i0, left0, right0);
      GatherPairs(t.texels, row1 + i0, left1, right1);
      return Lerp<W>(Lerp<W>(left0, right0, wu), Lerp<W>(left1, right1, wu), wv);
    }
  }
#endif
  const U top = Lerp<W>(Gather<W>(t.texels, row0 + i0), Gather<W>(t.texels, row0 + i1), wu);
  const U bottom = Lerp<W>(Gather<W>(t.texels, row1 + i0), Gather<W>(t.texels, row1 + i1), wu);
  return Lerp<W>(top, bottom, wv);
}

template <int W>
[[gnu::always_inline]] inline Color<W> Unpack(typename Lanes<W>::U p) {
  using I = typename Lanes<W>::I;
  return {__builtin_convertvector((p >> 16) & 0xFF, I), __builtin_convertvector((p >> 8) & 0xFF, I),
          __builtin_convertvector(p & 0xFF, I), __builtin_convertvector(p >> 24, I)};
}

template <int W>
[[gnu::always_inline]] inline Color<W> SampleStage(const StageTexture& t, const Sampler<W>& sampler,
                                                   typename Lanes<W>::F u, typename Lanes<W>::F v) {
  if (t.fetch == TexFetch::kNone) {
    const typename Lanes<W>::I white = typename Lanes<W>::I{} + 255;
    return {white, white, white, white};
  }
  const bool linear = t.fetch == TexFetch::kLinear16 || t.fetch == TexFetch::kLinear8;
  return Unpack<W>(Sample<W>(sampler, linear, u, v));
}

// The coefficients are the same for every pixel of a draw, so the branches cost next to nothing
// and the terms that are 0 (most of them) take no multiply.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::I Apply(const Combiner& c, typename Lanes<W>::I a1,
                                                         typename Lanes<W>::I a2) {
  using I = typename Lanes<W>::I;
  I r{};
  if (c.m != 0) {
    const I product = Mul255<W>(a1, a2);
    r = c.m == 1 ? product : (c.m == 2 ? product + product : c.m * product);
  }
  if (c.p1 != 0) r += c.p1 == 1 ? a1 : c.p1 * a1;
  if (c.p2 != 0) r += c.p2 == 1 ? a2 : c.p2 * a2;
  return Min255<W>(r);
}

template <int W>
[[gnu::always_inline]] inline Color<W> Combine(const StageCombine& s, const Color<W>* args) {
  const Color<W>& c1 = args[s.color.arg1];
  const Color<W>& c2 = args[s.color.arg2];
  return {Apply<W>(s.color, c1.r, c2.r), Apply<W>(s.color, c1.g, c2.g),
          Apply<W>(s.color, c1.b, c2.b),
          Apply<W>(s.alpha, args[s.alpha.arg1].a, args[s.alpha.arg2].a)};
}

template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::I Factor(const BlendFactor& f,
                                                          typename Lanes<W>::I channel,
                                                          typename Lanes<W>::I alpha) {
  using I = typename Lanes<W>::I;
  I r = I{} + f.k0 * 255;
  // The coefficients are -1, 0 or 1 in every factor the device offers.
  if (f.k1 != 0) r += f.k1 == 1 ? channel : (f.k1 == -1 ? -channel : f.k1 * channel);
  if (f.k2 != 0) r += f.k2 == 1 ? alpha : (f.k2 == -1 ? -alpha : f.k2 * alpha);
  return r;
}

// value * factor; the factors ONE and ZERO (the additive blends) take no multiply.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::I Weighted(const BlendFactor& f,
                                                            typename Lanes<W>::I value,
                                                            typename Lanes<W>::I channel,
                                                            typename Lanes<W>::I alpha) {
  using I = typename Lanes<W>::I;
  if (f.k1 == 0 && f.k2 == 0) {
    if (f.k0 == 0) return I{};
    if (f.k0 == 1) return (value << 8) - value;
  }
  return value * Factor<W>(f, channel, alpha);
}

template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::I BlendChannel(const BlendFactor& sf,
                                                                const BlendFactor& df,
                                                                typename Lanes<W>::I s,
                                                                typename Lanes<W>::I d,
                                                                typename Lanes<W>::I a) {
  return Min255<W>(Div255<W>(Weighted<W>(sf, s, s, a) + Weighted<W>(df, d, s, a) + 127));
}

template <int W>
[[gnu::always_inline]] inline Color<W> Blend(const SpanContext& c, const Color<W>& s,
                                             const Color<W>& d) {
  return {BlendChannel<W>(c.source, c.dest, s.r, d.r, s.a),
          BlendChannel<W>(c.source, c.dest, s.g, d.g, s.a),
          BlendChannel<W>(c.source, c.dest, s.b, d.b, s.a), s.a};
}

template <int W>
inline typename Lanes<W>::I DepthPasses(int mask, typename Lanes<W>::F z,
                                        typename Lanes<W>::F stored) {
  using I = typename Lanes<W>::I;
  const I relation = ((z < stored) & 1) | ((z == stored) & 2) | ((z > stored) & 4);
  return (relation & mask) != 0;
}

// Copies the first n of W lanes. A whole step copies a constant size, which compiles to one
// vector load or store; only the last, partial step of a span pays for a variable-length copy.
template <int W, typename Lane>
[[gnu::always_inline]] inline void CopyLanes(void* to, const void* from, int n) {
  if (n == W) {
    std::memcpy(to, from, sizeof(Lane) * W);
  } else {
    std::memcpy(to, from, sizeof(Lane) * static_cast<size_t>(n));
  }
}

// One stage's texture, its filter known when the routine is built.
template <int W, TexFetch kFetch>
[[gnu::always_inline]] inline Color<W> SampleFixed(const Sampler<W>& t, typename Lanes<W>::F u,
                                                   typename Lanes<W>::F v) {
  if constexpr (kFetch == TexFetch::kNone) {
    const typename Lanes<W>::I white = typename Lanes<W>::I{} + 255;
    return {white, white, white, white};
  } else {
    constexpr bool kLinear = kFetch == TexFetch::kLinear16 || kFetch == TexFetch::kLinear8;
    return Unpack<W>(Sample<W>(t, kLinear, u, v));
  }
}

template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U Pack(const Color<W>& c) {
  using U = typename Lanes<W>::U;
  return (__builtin_convertvector(c.a, U) << 24) | (__builtin_convertvector(c.r, U) << 16) |
         (__builtin_convertvector(c.g, U) << 8) | __builtin_convertvector(c.b, U);
}

// Pack of four channels' ToChannel. With AVX2 the clamp below 0 comes from the unsigned
// saturation of the packs, which also put the channels' bytes together: min(255, v) keeps NaN (the
// second operand), whose conversion is the least integer and saturates to 0, as ToChannel's NaN;
// any v below 0 converts to at most 0 after adding 0.5. The same bytes in fewer instructions.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U PackChannels(typename Lanes<W>::F r,
                                                                typename Lanes<W>::F g,
                                                                typename Lanes<W>::F b,
                                                                typename Lanes<W>::F a) {
#ifdef __AVX2__
  if constexpr (W == 8) {
    const __m256 top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    auto channel = [&](typename Lanes<W>::F v) {
      __m256 m;
      std::memcpy(&m, &v, sizeof m);
      return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_min_ps(top, m), half));
    };
    // Each 128-bit half: B0-3 G0-3 R0-3 A0-3 as bytes, then pixel by pixel.
    const __m256i planar = _mm256_packus_epi16(_mm256_packus_epi32(channel(b), channel(g)),
                                               _mm256_packus_epi32(channel(r), channel(a)));
    const __m256i order = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                           4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i pixels = _mm256_shuffle_epi8(planar, order);
    typename Lanes<W>::U out;
    std::memcpy(&out, &pixels, sizeof out);
    return out;
  }
#endif
  return Pack<W>({ToChannel<W>(r), ToChannel<W>(g), ToChannel<W>(b), ToChannel<W>(a)});
}

// One stage's texels as pixels, its filter known when the routine is built (opaque white without
// a texture).
template <int W, TexFetch kFetch>
[[gnu::always_inline]] inline typename Lanes<W>::U SamplePixels(const Sampler<W>& t,
                                                                typename Lanes<W>::F u,
                                                                typename Lanes<W>::F v) {
  if constexpr (kFetch == TexFetch::kNone) {
    return typename Lanes<W>::U{} + 0xFFFFFFFFu;
  } else {
    constexpr bool kLinear = kFetch == TexFetch::kLinear16 || kFetch == TexFetch::kLinear8;
    return Sample<W>(t, kLinear, u, v);
  }
}

// One of a combiner's alpha arguments {diffuse, current, texture}; the choice is the same for
// every pixel of a draw.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::I AlphaArgument(int arg,
                                                                 typename Lanes<W>::I diffuse,
                                                                 typename Lanes<W>::I current,
                                                                 typename Lanes<W>::I texture) {
  return arg == 2 ? texture : (arg == 1 ? current : diffuse);
}

// Where a stage's alpha byte comes from, for the whole-pixel routines: where its alpha combiner
// selects one argument, or is the colour's own operation on the same arguments (whose alpha byte
// the operation on whole pixels has computed alike), a mask of the alpha byte for that source and
// none for the others. Otherwise (general) the combiner is applied on 32-bit lanes.
template <int W>
struct AlphaSource {
  typename Lanes<W>::U own, texture, diffuse, current;
  bool general;
};

template <int W>
inline AlphaSource<W> MakeAlphaSource(const Combiner& alpha, const Combiner& color) {
  using U = typename Lanes<W>::U;
  constexpr uint32_t kAlpha = 0xFF000000u;
  AlphaSource<W> source{U{}, U{}, U{}, U{}, false};
  auto select = [&](int arg) {
    (arg == 2 ? source.texture : (arg == 1 ? source.current : source.diffuse)) = U{} + kAlpha;
  };
  const bool sameArguments = (alpha.arg1 == color.arg1 && alpha.arg2 == color.arg2) ||
                             (alpha.arg1 == color.arg2 && alpha.arg2 == color.arg1);
  if (alpha.m == 0 && alpha.p1 == 1 && alpha.p2 == 0) {
    select(alpha.arg1);
  } else if (alpha.m == 0 && alpha.p1 == 0 && alpha.p2 == 1) {
    select(alpha.arg2);
  } else if (alpha.m == color.m && alpha.p1 == color.p1 && alpha.p2 == color.p2 &&
             alpha.p1 == alpha.p2 && sameArguments) {
    source.own = U{} + kAlpha;  // a product or a sum: either order of the arguments
  } else {
    source.general = true;
  }
  return source;
}

// The result of a stage's operation with its alpha byte taken from where the source says.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U TakeAlpha(const AlphaSource<W>& source,
                                                             typename Lanes<W>::U result,
                                                             typename Lanes<W>::U texture,
                                                             typename Lanes<W>::U diffuse,
                                                             typename Lanes<W>::U current) {
  return (result & (source.own | 0x00FFFFFFu)) | (texture & source.texture) |
         (diffuse & source.diffuse) | (current & source.current);
}

template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::I AlphaOf(typename Lanes<W>::U p) {
  return __builtin_convertvector(p >> 24, typename Lanes<W>::I);
}

// The pixels' colour channels with the alpha byte given.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U WithAlpha(typename Lanes<W>::U p,
                                                             typename Lanes<W>::I alpha) {
  return (p & 0x00FFFFFFu) | (__builtin_convertvector(alpha, typename Lanes<W>::U) << 24);
}

// Source and destination pixels blended with the factors of a BlendOp, the source's alpha kept,
// as BlendChannel computes them: per channel (s * fs + d * fd + 127) / 255, saturated. Each sum is
// at most 255 * 255 + 127, within Div255's range; the additive ones add at most 255 + 255, which
// Narrow saturates. Any other pair of factors is weighted on 32-bit lanes.
template <int W, BlendOp kOp>
[[gnu::always_inline]] inline typename Lanes<W>::U BlendPixels(const SpanContext& c,
                                                               typename Lanes<W>::U s,
                                                               typename Lanes<W>::U d) {
  if constexpr (kOp == BlendOp::kFactors) {
    return Pack<W>(Blend<W>(c, Unpack<W>(s), Unpack<W>(d)));
  } else {
    typename Lanes<W>::U out;
    if constexpr (kOp == BlendOp::kAdd) {
      out = AddSaturated<W>(s, d);  // (255 s + 255 d + 127) / 255 is s + d
    } else {
      auto half = [](typename Lanes<W>::H sh, typename Lanes<W>::H dh)
                      __attribute__((always_inline))
                          ->typename Lanes<W>::H {
        if constexpr (kOp == BlendOp::kAddAlpha) {
          return dh + Div255Words<W>(sh * AlphaWords<W>(sh) + 127);  // 255 d / 255 is d exactly
        } else if constexpr (kOp == BlendOp::kAlpha) {
          const typename Lanes<W>::H a = AlphaWords<W>(sh);
          return Div255Words<W>(sh * a + dh * (255 - a) + 127);
        } else if constexpr (kOp == BlendOp::kScaleAlpha) {
          // (s a + d a + 127) / 255 may pass 65535: s a + 127 = 255 q + r first, then q plus
          // (d a + r) / 255, whose sum is at most 255 * 255 + 254.
          const typename Lanes<W>::H a = AlphaWords<W>(sh);
          const typename Lanes<W>::H k = sh * a + 127;
          const typename Lanes<W>::H q = Div255Words<W>(k);
          return q + Div255Words<W>(dh * a + (k - ((q << 8) - q)));
        } else {
          return Div255Words<W>(sh * sh + dh * (255 - sh) + 127);
        }
      };
      const Words<W> sw = Widen<W>(s), dw = Widen<W>(d);
      out = Narrow<W>({half(sw.lo, dw.lo), half(sw.hi, dw.hi)});
    }
    return (out & 0x00FFFFFFu) | (s & 0xFF000000u);
  }
}

// One row of a span routine (Span, below), with what the routine made for the triangle.
template <PixelFormat kTarget, DepthMode kDepth, TexFetch kTex0, bool kGeneral, bool kBlend,
          bool kSpecular, int W, TexFetch kTex1, ColorOp kColor, BlendOp kBlendOp>
[[gnu::always_inline]] inline void Row(const SpanContext& c, const RowAttributes& row, int y,
                                       int x0, int x1, Sampler<W>* samplers,
                                       const AlphaSource<W>* alphas, bool generalAlpha,
                                       typename Lanes<W>::I laneIndex, bool testDepth,
                                       bool writeDepth) {
  using F = typename Lanes<W>::F;
  using I = typename Lanes<W>::I;
  using U = typename Lanes<W>::U;
  constexpr bool kAnyDepth = kDepth == DepthMode::kGeneral;
  constexpr bool kTwoStage = kGeneral && !kAnyDepth;
  constexpr bool kPixels = kTwoStage || (!kGeneral && kColor != ColorOp::kOther);
  using Shaded = std::conditional_t<kPixels, U, Color<W>>;
  constexpr bool kDepthTest =
      kDepth == DepthMode::kLessEqualWrite || kDepth == DepthMode::kLessEqualTest || kAnyDepth;
  constexpr bool kDepthWrite =
      kDepth == DepthMode::kLessEqualWrite || kDepth == DepthMode::kAlwaysWrite || kAnyDepth;
  uint8_t* colorRow = c.target.color + static_cast<ptrdiff_t>(y) * c.target.colorPitch;
  float* depthRow =
      c.target.depth ? c.target.depth + static_cast<ptrdiff_t>(y) * c.target.depthPitch : nullptr;
  int ditherRow[4 + W];
  for (int k = 0; k < 4 + W; ++k) ditherRow[k] = c.dither->t[y & 3][k & 3];

  // Where rhw is the same along the row (always so for rhw 1.0 on every vertex), the divide is
  // done once; a reciprocal of exactly 1 drops the multiply, which changes no value.
  const bool flatQ = row.step[kQ] == 0.0f;
  const float rowW = 1.0f / row.base[kQ];
  const bool unitW = flatQ && rowW == 1.0f;

  // The planes the routine reads, as vectors made once for the row; the planes of the stages'
  // coordinates go by the stage.
  auto plane = [&](int i) { return Plane<W>{Splat<W>(row.base[i]), Splat<W>(row.step[i])}; };
  const Plane<W> zPlane = plane(kZ);
  const Plane<W> diffusePlanes[4] = {plane(kDiffuseR), plane(kDiffuseG), plane(kDiffuseB),
                                     plane(kDiffuseA)};
  [[maybe_unused]] const Plane<W> specularPlanes[3] = {plane(kSpecularR), plane(kSpecularG),
                                                       plane(kSpecularB)};
  constexpr int kStages = kGeneral ? kTextureStageCount : 1;
  Plane<W> coordinates[kStages][2];
  for (int s = 0; s < kStages; ++s) {
    coordinates[s][0] = plane(c.textures[s].uAttribute);
    coordinates[s][1] = plane(c.textures[s].vAttribute);
    if constexpr (W == 8) {
      const TexFetch fetch = c.textures[s].fetch;
      if (fetch == TexFetch::kLinear16 || fetch == TexFetch::kLinear8) {
        samplers[s].runs = RunsLikely(row, c.textures[s], x0, x1);
      }
    }
  }

  // The colour of one step of pixels before blending: the first stage (or every stage) combined
  // from the interpolated attributes at fx.
  auto shade = [&](F fx, F w) __attribute__((always_inline))->Shaded {
    auto at = [&](const Plane<W>& p) -> F {
      const F value = p.base + p.step * fx;
      return unitW ? value : value * w;
    };
    auto channels = [&]() __attribute__((always_inline))->Color<W> {
      return {ToChannel<W>(at(diffusePlanes[0])), ToChannel<W>(at(diffusePlanes[1])),
              ToChannel<W>(at(diffusePlanes[2])), ToChannel<W>(at(diffusePlanes[3]))};
    };
    // The routines on whole pixels take the diffuse colour packed, and its alpha alone only
    // through the combiners.
    [[maybe_unused]] auto packed = [&]() __attribute__((always_inline))->U {
      return PackChannels<W>(at(diffusePlanes[0]), at(diffusePlanes[1]), at(diffusePlanes[2]),
                             at(diffusePlanes[3]));
    };
    Shaded color;
    if constexpr (kTwoStage) {
      // Texture times diffuse, then twice the second texture times that (a light map), or the
      // second texture added to it: products of two channels as Mul255 gives them, the doubled
      // one saturated by Narrow. The alphas as the sources say, or the context's combiners on
      // 32-bit lanes.
      auto second = [](U texture, U current) __attribute__((always_inline))->U {
        if constexpr (kColor == ColorOp::kAdd) {
          return AddSaturated<W>(texture, current);
        } else {
          const Words<W> product = Mul255Words<W>(Widen<W>(texture), Widen<W>(current));
          return Narrow<W>({product.lo + product.lo, product.hi + product.hi});
        }
      };
      const U lit = packed();
      const U t0 =
          SamplePixels<W, kTex0>(samplers[0], at(coordinates[0][0]), at(coordinates[0][1]));
      U stage0 = Modulate<W>(t0, lit);
      const U t1 = SamplePixels<W, kTex1>(samplers[kStages - 1], at(coordinates[kStages - 1][0]),
                                          at(coordinates[kStages - 1][1]));
      if (!generalAlpha) {
        stage0 = TakeAlpha<W>(alphas[0], stage0, t0, lit, lit);
        color = TakeAlpha<W>(alphas[1], second(t1, stage0), t1, lit, stage0);
      } else {
        const Color<W> diffuse = channels();
        const Combiner& alpha0 = c.stages[0].alpha;
        const I textureAlpha0 = AlphaOf<W>(t0);
        const I a0 =
            Apply<W>(alpha0, AlphaArgument<W>(alpha0.arg1, diffuse.a, diffuse.a, textureAlpha0),
                     AlphaArgument<W>(alpha0.arg2, diffuse.a, diffuse.a, textureAlpha0));
        const Combiner& alpha1 = c.stages[1].alpha;
        const I textureAlpha1 = AlphaOf<W>(t1);
        const I a1 = Apply<W>(alpha1, AlphaArgument<W>(alpha1.arg1, diffuse.a, a0, textureAlpha1),
                              AlphaArgument<W>(alpha1.arg2, diffuse.a, a0, textureAlpha1));
        color = WithAlpha<W>(second(t1, stage0), a1);
      }
    } else if constexpr (kPixels) {
      const U texel =
          SamplePixels<W, kTex0>(samplers[0], at(coordinates[0][0]), at(coordinates[0][1]));
      const U lit = packed();
      U rgb;
      if constexpr (kColor == ColorOp::kModulate) {
        rgb = Modulate<W>(texel, lit);
      } else if constexpr (kColor == ColorOp::kAdd) {
        rgb = AddSaturated<W>(texel, lit);
      } else {
        rgb = lit;
      }
      if (!generalAlpha) {
        color = TakeAlpha<W>(alphas[0], rgb, texel, lit, lit);
      } else {
        const Color<W> diffuse = channels();
        const Combiner& alpha = c.stages[0].alpha;
        const I textureAlpha = AlphaOf<W>(texel);
        color = WithAlpha<W>(
            rgb, Apply<W>(alpha, AlphaArgument<W>(alpha.arg1, diffuse.a, diffuse.a, textureAlpha),
                          AlphaArgument<W>(alpha.arg2, diffuse.a, diffuse.a, textureAlpha)));
      }
    } else if constexpr (kGeneral) {
      const Color<W> diffuse = channels();
      Color<W> args[3] = {diffuse, diffuse, {}};
      color = diffuse;
      for (int s = 0; s < c.stageCount; ++s) {
        const StageTexture& t = c.textures[s];
        args[1] = color;
        args[2] = SampleStage<W>(t, samplers[s], at(coordinates[s][0]), at(coordinates[s][1]));
        color = Combine<W>(c.stages[s], args);
      }
    } else {
      const Color<W> diffuse = channels();
      const Color<W> args[3] = {
          diffuse, diffuse,
          SampleFixed<W, kTex0>(samplers[0], at(coordinates[0][0]), at(coordinates[0][1]))};
      color = Combine<W>(c.stages[0], args);
    }
    if constexpr (kSpecular) {
      const I specularR = ToChannel<W>(at(specularPlanes[0])),
              specularG = ToChannel<W>(at(specularPlanes[1])),
              specularB = ToChannel<W>(at(specularPlanes[2]));
      if constexpr (kPixels) {
        color = AddSaturated<W>(color, Pack<W>({specularR, specularG, specularB, I{}}));
      } else {
        color.r = Min255<W>(color.r + specularR);
        color.g = Min255<W>(color.g + specularG);
        color.b = Min255<W>(color.b + specularB);
      }
    }
    return color;
  };

  // Blends a step with what the target holds, as pixels.
  [[maybe_unused]] auto blend = [&](const Shaded& color, U old) __attribute__((always_inline))->U {
    if constexpr (!kBlend) {
      (void)old;
      if constexpr (kPixels) {
        return color;
      } else {
        return Pack<W>(color);
      }
    } else if constexpr (kPixels) {
      return BlendPixels<W, kBlendOp>(c, color, old);
    } else {
      return Pack<W>(Blend<W>(c, color, Unpack<W>(old)));
    }
  };

  // Untextured, with no depth test, and with colours that do not change along the row (a quad of
  // one colour, as a full-screen fade or dimming): every pixel has the same colour before blending,
  // computed once. Each lane would compute the very same value, since base + 0 * fx is base.
  constexpr bool kMaybeFlat = !kGeneral && kTex0 == TexFetch::kNone &&
                              (kDepth == DepthMode::kOff || kDepth == DepthMode::kAlwaysWrite);
  bool flatColor = false;
  Shaded rowColor{};
  if constexpr (kMaybeFlat) {
    flatColor = flatQ && row.step[kDiffuseR] == 0.0f && row.step[kDiffuseG] == 0.0f &&
                row.step[kDiffuseB] == 0.0f && row.step[kDiffuseA] == 0.0f;
    if constexpr (kSpecular) {
      flatColor = flatColor && row.step[kSpecularR] == 0.0f && row.step[kSpecularG] == 0.0f &&
                  row.step[kSpecularB] == 0.0f;
    }
    if (flatColor) rowColor = shade(F{}, F{} + (unitW ? 1.0f : rowW));
  }

  for (int x = x0; x < x1; x += W) {
    const int n = x1 - x < W ? x1 - x : W;
    const I active = laneIndex < n;
    // Lanes past the row's end take the last pixel's place: what they compute is discarded, and
    // coordinates past the triangle would only keep a step's texels from lying in one run.
    const I lane = n == W ? laneIndex : (laneIndex < n ? laneIndex : n - 1);
    const F fx = __builtin_convertvector(lane + x, F);
    const F z = zPlane.base + zPlane.step * fx;
    I pass = active;
    F stored{};
    if constexpr (kDepthTest || kDepthWrite) {
      if (depthRow) CopyLanes<W, float>(&stored, depthRow + x, n);
    }
    if constexpr (kDepth == DepthMode::kLessEqualWrite || kDepth == DepthMode::kLessEqualTest) {
      pass &= z <= stored;
    } else if constexpr (kAnyDepth) {
      if (testDepth) pass &= DepthPasses<W>(c.depthMask, z, stored);
    }
    if (!AnyLane<W>(pass)) continue;

    Shaded color;
    if (flatColor) {
      color = rowColor;
    } else {
      F w;
      if (unitW) {
        w = F{} + 1.0f;
      } else if (flatQ) {
        w = F{} + rowW;
      } else {
        w = 1.0f / (row.base[kQ] + row.step[kQ] * fx);
      }
      color = shade(fx, w);
    }

    if constexpr (kTarget == PixelFormat::X8R8G8B8) {
      uint32_t* p = reinterpret_cast<uint32_t*>(colorRow) + x;
      U old{};
      CopyLanes<W, uint32_t>(&old, p, n);
      const U out = pass != 0 ? blend(color, old) : old;
      CopyLanes<W, uint32_t>(p, &out, n);
    } else {
      uint16_t* p = reinterpret_cast<uint16_t*>(colorRow) + x;
      uint16_t oldPixels[W] = {};
      CopyLanes<W, uint16_t>(oldPixels, p, n);
      U expanded{};
      if constexpr (kBlend) {
        // 5-6-5 read back as 8-8-8 by repeating the top bits.
        U old;
        for (int k = 0; k < W; ++k) old[k] = oldPixels[k];
        const U r5 = (old >> 11) & 0x1F, g6 = (old >> 5) & 0x3F, b5 = old & 0x1F;
        expanded = 0xFF000000u | (((r5 << 3) | (r5 >> 2)) << 16) | (((g6 << 2) | (g6 >> 4)) << 8) |
                   ((b5 << 3) | (b5 >> 2));
      }
      Color<W> out;
      if constexpr (kPixels) {
        out = Unpack<W>(blend(color, expanded));
      } else {
        out = kBlend ? Blend<W>(c, color, Unpack<W>(expanded)) : color;
      }
      I threshold;
      std::memcpy(&threshold, ditherRow + (x & 3), sizeof(threshold));
      const I packed = (Div255<W>(out.r * 31 + threshold) << 11) |
                       (Div255<W>(out.g * 63 + threshold) << 5) | Div255<W>(out.b * 31 + threshold);
      for (int k = 0; k < n; ++k) {
        if (pass[k]) p[k] = static_cast<uint16_t>(packed[k]);
      }
    }
    if constexpr (kDepthWrite) {
      if (writeDepth) {
        const F out = pass != 0 ? z : stored;
        CopyLanes<W, float>(depthRow + x, &out, n);
      }
    }
  }
}

// The routine's kinds, from its template arguments:
// - kGeneral with DepthMode::kGeneral is the complete routine: any stage count, combination and
//   depth comparison, the combiners and filters read from the context per step;
// - kGeneral with a fast depth mode is the light-map routine (IsLightMap in span.h): the stages'
//   colour operations, both filters (kTex0, kTex1) and the depth comparison fixed, the alpha
//   combiners read from the context; with kColor kAdd the second stage adds its texture instead
//   (ColorOpOf of two stages);
// - otherwise one stage with a fixed filter; kColor other than kOther fixes its colour operation
//   and kBlendOp its blend factors.
// The light-map routine and the fixed colour operations work on whole pixels in 16-bit words
// (span_words.h) rather than a channel per 32-bit lane: fewer instructions, and the four channels
// of a step in one register instead of four, which keeps the 8-wide routine out of the stack.
// A routine draws a triangle's rows, so that what stays the same for all of them is made once.
template <PixelFormat kTarget, DepthMode kDepth, TexFetch kTex0, bool kGeneral, bool kBlend,
          bool kSpecular, int W, TexFetch kTex1 = TexFetch::kNone, ColorOp kColor = ColorOp::kOther,
          BlendOp kBlendOp = BlendOp::kFactors>
void Span(const SpanContext& c, const TriangleSetup& setup, int yFrom, int yTo) {
  using I = typename Lanes<W>::I;
  constexpr bool kTwoStage = kGeneral && kDepth != DepthMode::kGeneral;
  constexpr bool kPixels = kTwoStage || (!kGeneral && kColor != ColorOp::kOther);
  const bool testDepth = kDepth != DepthMode::kGeneral || c.depthMask != 7;
  const bool writeDepth = kDepth != DepthMode::kGeneral || c.depthWrite;

  I laneIndex;
  for (int k = 0; k < W; ++k) laneIndex[k] = k;

  // The textures and alphas as vectors, made once for the triangle's rows (see Sampler).
  constexpr int kStages = kGeneral ? kTextureStageCount : 1;
  Sampler<W> samplers[kStages];
  for (int s = 0; s < kStages; ++s) samplers[s] = MakeSampler<W>(c.textures[s]);
  // Where the whole-pixel routines take each stage's alpha from.
  AlphaSource<W> alphas[kTextureStageCount];
  bool generalAlpha = false;
  if constexpr (kPixels) {
    for (int s = 0; s < (kTwoStage ? 2 : 1); ++s) {
      alphas[s] = MakeAlphaSource<W>(c.stages[s].alpha, c.stages[s].color);
      generalAlpha = generalAlpha || alphas[s].general;
    }
  }

  RowAttributes row;
  EvaluateSteps(setup, row);
  RowWalk walk(setup, yFrom, 0, c.target.width);
  for (int y = yFrom; y <= yTo; ++y) {
    int x0, x1;
    if (!walk.Next(x0, x1)) continue;
    EvaluateBases(setup, y, row);
    Row<kTarget, kDepth, kTex0, kGeneral, kBlend, kSpecular, W, kTex1, kColor, kBlendOp>(
        c, row, y, x0, x1, samplers, alphas, generalAlpha, laneIndex, testDepth, writeDepth);
  }
}

}  // namespace raster::simd
