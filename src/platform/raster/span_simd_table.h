// The table of SIMD span routines of one width, in four slices by target and blend, each built in
// a file of its own: together in one file they made the longest compile of a clean build. Within a
// slice the fast routines go by depth mode, first stage's fetch and specular, as in span_layout.h.
#pragma once

#include <array>
#include <utility>

#include "platform/raster/span_layout.h"
#include "platform/raster/span_shapes.h"
#include "platform/raster/span_simd.h"
#include "platform/raster/span_simd_slices.h"

namespace raster::simd {

// Where a shape lies in a slice's dense table of them.
constexpr int kFilters = 3, kColorOps = 4, kBlendOps = 6;
constexpr int kShapeSlots = layout::kDepthModes * kFilters * kColorOps * kBlendOps * 2;

constexpr int ShapeSlot(DepthMode depth, int filter, ColorOp color, BlendOp blend, bool specular) {
  return (((static_cast<int>(depth) * kFilters + filter + 1) * kColorOps +
           static_cast<int>(color)) *
              kBlendOps +
          static_cast<int>(blend)) *
             2 +
         (specular ? 1 : 0);
}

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

  // The light-map routines (IsLightMap) for the depth modes with less-equal comparison, each stage
  // point or linear (8- and 16-bit textures read alike through their texels), with and without
  // specular.
  static constexpr int kTwoStageCount = 2 * 2 * 2 * 2;

  static constexpr TexFetch FilterOf(int linear) {
    return linear ? TexFetch::kLinear16 : TexFetch::kPoint16;
  }

  template <int I>
  static constexpr SpanFn TwoStageAt() {
    constexpr DepthMode kDepth = I / 8 ? DepthMode::kLessEqualTest : DepthMode::kLessEqualWrite;
    return &Span<kFormat, kDepth, FilterOf((I / 4) % 2), true, kBlend, (I % 2) != 0, W,
                 FilterOf((I / 2) % 2)>;
  }

  template <size_t... I>
  static constexpr std::array<SpanFn, sizeof...(I)> MakeTwoStage(std::index_sequence<I...>) {
    return {TwoStageAt<static_cast<int>(I)>()...};
  }

  // -1 for no texture, else 1 for linear, 0 for point.
  static int LinearOf(TexFetch f) {
    if (f == TexFetch::kNone) return -1;
    return f == TexFetch::kLinear16 || f == TexFetch::kLinear8 ? 1 : 0;
  }

  template <size_t... I>
  static constexpr std::array<SpanFn, sizeof...(I)> MakeFast(std::index_sequence<I...>) {
    return {FastAt<static_cast<int>(I)>()...};
  }

  static constexpr TexFetch FetchOf(int filter) {
    return filter < 0 ? TexFetch::kNone : FilterOf(filter);
  }

  template <int I>
  static constexpr SpanFn PixelAt() {
    constexpr PixelShape kShape = kPixelShapes[I];
    return &Span<kFormat, kShape.depth, FetchOf(kShape.filter), false, kBlend, kShape.specular, W,
                 TexFetch::kNone, kShape.color, kShape.blend>;
  }

  // Only the shapes of the slice's kind, blended or not, are built into it.
  template <int I>
  static constexpr SpanFn PixelIfOwn() {
    if constexpr ((kPixelShapes[I].blend != BlendOp::kFactors) == kBlend) {
      return PixelAt<I>();
    } else {
      return nullptr;
    }
  }

  // The slice's shapes at their slots; null elsewhere.
  template <size_t... I>
  static constexpr std::array<SpanFn, kShapeSlots> MakePixels(std::index_sequence<I...>) {
    std::array<SpanFn, kShapeSlots> table{};
    constexpr PixelShape kShapes[] = {kPixelShapes[I]...};
    constexpr SpanFn kRoutines[] = {PixelIfOwn<static_cast<int>(I)>()...};
    for (size_t i = 0; i < sizeof...(I); ++i) {
      if (kRoutines[i]) {
        const PixelShape& p = kShapes[i];
        table[ShapeSlot(p.depth, p.filter, p.color, p.blend, p.specular)] = kRoutines[i];
      }
    }
    return table;
  }

  static SpanFn Select(const SpanKey& key) {
    static constexpr auto kFast = MakeFast(std::make_index_sequence<kCount>());
    static constexpr auto kPixels = MakePixels(std::make_index_sequence<std::size(kPixelShapes)>());
    if (layout::IsGeneral(key)) {
      const int linear0 = LinearOf(key.tex0), linear1 = LinearOf(key.tex1);
      const bool lessEqual =
          key.depth == DepthMode::kLessEqualWrite || key.depth == DepthMode::kLessEqualTest;
      if (key.lightMap && lessEqual && linear0 >= 0 && linear1 >= 0) {
        static constexpr auto kTwoStage = MakeTwoStage(std::make_index_sequence<kTwoStageCount>());
        const int depth = key.depth == DepthMode::kLessEqualTest ? 1 : 0;
        return kTwoStage[((depth * 2 + linear0) * 2 + linear1) * 2 + (key.specular ? 1 : 0)];
      }
      if constexpr (!kBlend) {
        // The sky's two stages: the second texture added, both filtered, depth tested and written.
        if (key.colorOp == ColorOp::kAdd && key.depth == DepthMode::kLessEqualWrite &&
            linear0 == 1 && linear1 == 1) {
          return key.specular ? &Span<kFormat, DepthMode::kLessEqualWrite, TexFetch::kLinear16,
                                      true, false, true, W, TexFetch::kLinear16, ColorOp::kAdd>
                              : &Span<kFormat, DepthMode::kLessEqualWrite, TexFetch::kLinear16,
                                      true, false, false, W, TexFetch::kLinear16, ColorOp::kAdd>;
        }
      }
      return key.specular
                 ? &Span<kFormat, DepthMode::kGeneral, TexFetch::kNone, true, kBlend, true, W>
                 : &Span<kFormat, DepthMode::kGeneral, TexFetch::kNone, true, kBlend, false, W>;
    }
    if (key.colorOp != ColorOp::kOther) {
      const SpanFn pixels =
          kPixels[ShapeSlot(key.depth, LinearOf(key.tex0), key.colorOp,
                            kBlend ? key.blendOp : BlendOp::kFactors, key.specular)];
      if (pixels) return pixels;
    }
    return kFast[(static_cast<int>(key.depth) * kFetches + static_cast<int>(key.tex0)) * 2 +
                 (key.specular ? 1 : 0)];
  }
};

}  // namespace raster::simd
