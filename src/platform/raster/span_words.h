// Whole pixels as 16-bit words: a step's W pixels of 0xAARRGGBB widened to one word per channel
// in two halves, so that one multiply covers four channels of two (SSE2) or four (AVX2) pixels
// where the 32-bit lanes of span_simd.h take one channel of W. Every operation here gives exactly
// the integer the scalar routine's channel arithmetic gives: each intermediate is bounded below
// 65536 (the bound is stated where it is used), so no word overflows.
//
// Included by span_simd.h, after the lane types.
#pragma once

namespace raster::simd {

// A step of pixels widened: lo holds the channels of the first half of the pixels (within each
// 128-bit lane), hi the rest, each channel in its own word in the order b, g, r, a.
template <int W>
struct Words {
  typename Lanes<W>::H lo, hi;
};

template <int W>
[[gnu::always_inline]] inline Words<W> Widen(typename Lanes<W>::U p) {
  using H [[maybe_unused]] = typename Lanes<W>::H;  // unused where neither SSE2 nor AVX2 is
#ifdef __AVX2__
  if constexpr (W == 8) {
    const __m256i v = reinterpret_cast<__m256i&>(p), zero = _mm256_setzero_si256();
    return {(H)_mm256_unpacklo_epi8(v, zero), (H)_mm256_unpackhi_epi8(v, zero)};
  }
#endif
#ifdef __SSE2__
  if constexpr (W == 4) {
    const __m128i v = reinterpret_cast<__m128i&>(p), zero = _mm_setzero_si128();
    return {(H)_mm_unpacklo_epi8(v, zero), (H)_mm_unpackhi_epi8(v, zero)};
  }
#endif
  // Without the instructions (the browser's 128-bit SIMD): the same layout, a channel at a time.
  Words<W> w;
  for (int lane = 0; lane < W / 4; ++lane) {
    for (int k = 0; k < 8; ++k) {
      const int byte = k % 4;
      w.lo[lane * 8 + k] = static_cast<uint16_t>((p[lane * 4 + k / 4] >> (8 * byte)) & 0xFF);
      w.hi[lane * 8 + k] = static_cast<uint16_t>((p[lane * 4 + 2 + k / 4] >> (8 * byte)) & 0xFF);
    }
  }
  return w;
}

// Back to pixels, each word saturated to 0..255 (words here never exceed 32767).
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U Narrow(const Words<W>& w) {
  using U = typename Lanes<W>::U;
#ifdef __AVX2__
  if constexpr (W == 8) {
    return (U)_mm256_packus_epi16(reinterpret_cast<const __m256i&>(w.lo),
                                  reinterpret_cast<const __m256i&>(w.hi));
  }
#endif
#ifdef __SSE2__
  if constexpr (W == 4) {
    return (U)_mm_packus_epi16(reinterpret_cast<const __m128i&>(w.lo),
                               reinterpret_cast<const __m128i&>(w.hi));
  }
#endif
  U p{};
  for (int lane = 0; lane < W / 4; ++lane) {
    for (int k = 0; k < 8; ++k) {
      const uint32_t lo = w.lo[lane * 8 + k] < 255 ? w.lo[lane * 8 + k] : 255;
      const uint32_t hi = w.hi[lane * 8 + k] < 255 ? w.hi[lane * 8 + k] : 255;
      p[lane * 4 + k / 4] |= lo << (8 * (k % 4));
      p[lane * 4 + 2 + k / 4] |= hi << (8 * (k % 4));
    }
  }
  return p;
}

// Each pixel's alpha word in all four of its words.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::H AlphaWords(typename Lanes<W>::H h) {
  using H = typename Lanes<W>::H;
#ifdef __AVX2__
  if constexpr (W == 8) {
    const __m256i v = reinterpret_cast<__m256i&>(h);
    return (H)_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, 0xFF), 0xFF);
  }
#endif
#ifdef __SSE2__
  if constexpr (W == 4) {
    const __m128i v = reinterpret_cast<__m128i&>(h);
    return (H)_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
  }
#endif
  H a;
  for (int k = 0; k < 2 * W; ++k) a[k] = h[k | 3];
  return a;
}

// floor(x / 255) for x <= 65279: with x = 255 q + r, x + 1 + floor(x / 256) is 256 q + r + 1
// when r >= q and 256 q + r when r < q, both below 256 (q + 1); the sum stays below 65535.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::H Div255Words(typename Lanes<W>::H x) {
  return (x + 1 + (x >> 8)) >> 8;
}

// round(a * b / 255) for a, b <= 255, as the scalar Mul255: t = a * b + 128 <= 65153 and
// t + (t >> 8) <= 65407.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::H Mul255Words(typename Lanes<W>::H a,
                                                               typename Lanes<W>::H b) {
  const typename Lanes<W>::H t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

template <int W>
[[gnu::always_inline]] inline Words<W> Mul255Words(const Words<W>& a, const Words<W>& b) {
  return {Mul255Words<W>(a.lo, b.lo), Mul255Words<W>(a.hi, b.hi)};
}

// Per channel min(a + b, 255), as the scalar routine saturates a sum of two channels.
template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U AddSaturated(typename Lanes<W>::U a,
                                                                typename Lanes<W>::U b) {
  using U [[maybe_unused]] = typename Lanes<W>::U;  // unused where neither SSE2 nor AVX2 is
#ifdef __AVX2__
  if constexpr (W == 8) {
    return (U)_mm256_adds_epu8(reinterpret_cast<__m256i&>(a), reinterpret_cast<__m256i&>(b));
  }
#endif
#ifdef __SSE2__
  if constexpr (W == 4) {
    return (U)_mm_adds_epu8(reinterpret_cast<__m128i&>(a), reinterpret_cast<__m128i&>(b));
  }
#endif
  const Words<W> x = Widen<W>(a), y = Widen<W>(b);
  return Narrow<W>({x.lo + y.lo, x.hi + y.hi});
}

template <int W>
[[gnu::always_inline]] inline typename Lanes<W>::U Modulate(typename Lanes<W>::U a,
                                                            typename Lanes<W>::U b) {
  return Narrow<W>(Mul255Words<W>(Widen<W>(a), Widen<W>(b)));
}

}  // namespace raster::simd
