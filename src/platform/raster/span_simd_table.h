// The table of SIMD span routines of one width, in four slices by target and blend, each built in
// a file of its own: together in one file they made the longest compile of a clean build. Within a
// slice the fast routines go by depth mode, first stage's fetch and specular, as in span_layout.h.
#pragma once

#include <array>
#include <utility>

#include "platform/raster/span_layout.h"
#include "platform/raster/span_simd.h"
#include "platform/raster/span_simd_slices.h"

namespace raster::simd {

template <int W, int kTarget, bool kBlend>
struct Slice {
  static constexpr int kFetches = layout::kFetches;
  static constexpr int kCount = layout::kDepthModes * kFetches * 2;
  static constexpr PixelFormat kFormat = layout::TargetOf(kTarget);

  template <int I>
  static constexpr SpanFn FastAt() {
    constexpr int kSpecular = I % 2;
    constexpr int kFetch = (I / 2) % kFetches;
    constexpr int kDepth = I / (2 * kFetches);
    return &Span<kFormat, static_cast<DepthMode>(kDepth), static_cast<TexFetch>(kFetch), false,
                 kBlend, kSpecular != 0, W>;
  }

  template <size_t... I>
  static constexpr std::array<SpanFn, sizeof...(I)> MakeFast(std::index_sequence<I...>) {
    return {FastAt<static_cast<int>(I)>()...};
  }

  static SpanFn Select(const SpanKey& key) {
    static constexpr auto kFast = MakeFast(std::make_index_sequence<kCount>());
    if (layout::IsGeneral(key)) {
      return key.specular
                 ? &Span<kFormat, DepthMode::kGeneral, TexFetch::kNone, true, kBlend, true, W>
                 : &Span<kFormat, DepthMode::kGeneral, TexFetch::kNone, true, kBlend, false, W>;
    }
    return kFast[(static_cast<int>(key.depth) * kFetches + static_cast<int>(key.tex0)) * 2 +
                 (key.specular ? 1 : 0)];
  }
};

}  // namespace raster::simd
