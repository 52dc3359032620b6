// The table of SIMD span routines of one width, laid out as the scalar table in span_table.cpp.
#pragma once

#include <array>
#include <utility>

#include "platform/raster/span_layout.h"
#include "platform/raster/span_simd.h"

namespace raster::simd {

template <int W>
struct Table {
  static constexpr int kDepthModes = layout::kDepthModes;
  static constexpr int kFetches = layout::kFetches;
  static constexpr int kFastCount = layout::kFastCount;

  static constexpr PixelFormat TargetOf(int i) { return layout::TargetOf(i); }

  template <int I>
  static constexpr SpanFn FastAt() {
    constexpr int kSpecular = I % 2;
    constexpr int kBlend = (I / 2) % 2;
    constexpr int kFetch = (I / 4) % kFetches;
    constexpr int kDepth = (I / (4 * kFetches)) % kDepthModes;
    constexpr int kTarget = I / (4 * kFetches * kDepthModes);
    return &Span<TargetOf(kTarget), static_cast<DepthMode>(kDepth), static_cast<TexFetch>(kFetch),
                 false, kBlend != 0, kSpecular != 0, W>;
  }

  template <int I>
  static constexpr SpanFn GeneralAt() {
    return &Span<TargetOf(I / 4), DepthMode::kGeneral, TexFetch::kNone, true, (I / 2) % 2 != 0,
                 I % 2 != 0, W>;
  }

  template <size_t... I>
  static constexpr std::array<SpanFn, sizeof...(I)> MakeFast(std::index_sequence<I...>) {
    return {FastAt<static_cast<int>(I)>()...};
  }

  template <size_t... I>
  static constexpr std::array<SpanFn, sizeof...(I)> MakeGeneral(std::index_sequence<I...>) {
    return {GeneralAt<static_cast<int>(I)>()...};
  }

  static SpanFn Select(const SpanKey& key) {
    static constexpr auto kFast = MakeFast(std::make_index_sequence<kFastCount>());
    static constexpr auto kGeneral = MakeGeneral(std::make_index_sequence<layout::kGeneralCount>());
    if (layout::IsGeneral(key)) return kGeneral[layout::GeneralIndex(key)];
    return kFast[layout::FastIndex(key)];
  }
};

}  // namespace raster::simd
