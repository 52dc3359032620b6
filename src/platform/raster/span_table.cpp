/*
 * Chooses the routine that fills spans for a SpanKey, and sorts a draw's combiners and blend
 * factors into the cases that have routines of their own. The scalar routines sit in two tables
 * built at compile time, one for general keys and one for the rest. SelectSpan goes to the SIMD
 * selectors when the key has texels and the width is 4 or 8, and to the scalar tables otherwise.
 * The requested width is the one piece of changeable state, so a new width affects only later
 * selections.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "platform/raster/span_kernel.h"
#include "platform/raster/span_layout.h"

namespace raster {
namespace {

using layout::kDepthModes;
using layout::kFastCount;
using layout::kFetches;
using layout::TargetOf;

template <int I>
constexpr SpanFn FastAt() {
  constexpr int kSpecular = I % 2;
  constexpr int kBlend = (I / 2) % 2;
  constexpr int kFetch = (I / 4) % kFetches;
  constexpr int kDepth = (I / (4 * kFetches)) % kDepthModes;
  constexpr int kTarget = I / (4 * kFetches * kDepthModes);
  return &kernel::Rows<
      &kernel::Span<TargetOf(kTarget), static_cast<DepthMode>(kDepth),
                    static_cast<TexFetch>(kFetch), false, kBlend != 0, kSpecular != 0>>;
}

template <int I>
constexpr SpanFn GeneralAt() {
  return &kernel::Rows<&kernel::Span<TargetOf(I / 4), DepthMode::kGeneral, TexFetch::kNone, true,
                                     (I / 2) % 2 != 0, I % 2 != 0>>;
}

template <size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> MakeFast(std::index_sequence<I...>) {
  return {FastAt<static_cast<int>(I)>()...};
}

template <size_t... I>
constexpr std::array<SpanFn, sizeof...(I)> MakeGeneral(std::index_sequence<I...>) {
  return {GeneralAt<static_cast<int>(I)>()...};
}

constexpr auto kFast = MakeFast(std::make_index_sequence<kFastCount>());
constexpr auto kGeneral = MakeGeneral(std::make_index_sequence<layout::kGeneralCount>());

}  // namespace

namespace {

int Widest() {
#if defined(__x86_64__) || defined(__i386__)
  static const int widest = __builtin_cpu_supports("avx2") ? 8 : 4;
#else
  static const int widest = 4;  // the browser's SIMD is 128 bits wide
#endif
  return widest;
}

int requestedWidth = 0;  // 0: the widest

// A combiner's arguments.
constexpr int kDiffuse = 0, kCurrent = 1, kTexture = 2;

}  // namespace

int SpanWidth() { return requestedWidth > 0 ? std::min(requestedWidth, Widest()) : Widest(); }

// Any width but 1, 4 or 8 restores the default. A request for 8 still yields 4 without AVX2, as
// SpanWidth caps it; 1 makes SelectSpan use the scalar routines.
void SetSpanWidth(int width) {
  requestedWidth = width == 1 || width == 4 || width == 8 ? width : 0;
}

// True for texture times diffuse, then twice the second texture times the result so far; the
// arguments may come in either order.
bool IsLightMap(const SpanContext& c) {
  auto product = [](const Combiner& k, int m, int a, int b) {
    return k.m == m && k.p1 == 0 && k.p2 == 0 &&
           ((k.arg1 == a && k.arg2 == b) || (k.arg1 == b && k.arg2 == a));
  };
  return c.stageCount == 2 && product(c.stages[0].color, 1, kTexture, kDiffuse) &&
         product(c.stages[1].color, 2, kTexture, kCurrent);
}

ColorOp ColorOpOf(const SpanContext& c) {
  // At the first stage the current colour is the diffuse one.
  auto diffuse = [](int arg) { return arg != kTexture; };
  const Combiner& k = c.stages[0].color;
  const bool textured = c.textures[0].fetch != TexFetch::kNone;
  const bool textureAndDiffuse =
      (k.arg1 == kTexture && diffuse(k.arg2)) || (diffuse(k.arg1) && k.arg2 == kTexture);
  // With more than one stage the answer is kAdd or kOther, and kAdd then stands for a different
  // formula than the single-stage kAdd below.
  if (c.stageCount > 1) {
    // Texture times diffuse, then the second texture added: the sky's two stages.
    const Combiner& k1 = c.stages[1].color;
    const bool added = c.stageCount == 2 && k1.m == 0 && k1.p1 == 1 && k1.p2 == 1 &&
                       ((k1.arg1 == kTexture && k1.arg2 == kCurrent) ||
                        (k1.arg1 == kCurrent && k1.arg2 == kTexture));
    const bool modulated = k.m == 1 && k.p1 == 0 && k.p2 == 0 && textureAndDiffuse;
    return added && modulated && textured && c.textures[1].fetch != TexFetch::kNone
               ? ColorOp::kAdd
               : ColorOp::kOther;
  }
  if (k.m == 0 && k.p1 == 1 && k.p2 == 0 && diffuse(k.arg1)) return ColorOp::kDiffuse;
  if (k.m == 0 && k.p1 == 0 && k.p2 == 1 && diffuse(k.arg2)) return ColorOp::kDiffuse;
  if (k.m == 1 && k.p1 == 0 && k.p2 == 0 && textureAndDiffuse) {
    return textured ? ColorOp::kModulate : ColorOp::kDiffuse;  // white times diffuse is diffuse
  }
  // Without a texture this stays kOther: white plus diffuse, unlike white times diffuse, is not
  // diffuse.
  if (k.m == 0 && k.p1 == 1 && k.p2 == 1 && textureAndDiffuse && textured) return ColorOp::kAdd;
  return ColorOp::kOther;
}

// Only exact matches of all six weights get a name. A blended key with kFactors finds an empty
// slot in the SIMD shape table and falls back to its kFast routine.
BlendOp BlendOpOf(const SpanContext& c) {
  auto is = [](const BlendFactor& f, int k0, int k1, int k2) {
    return f.k0 == k0 && f.k1 == k1 && f.k2 == k2;
  };
  const BlendFactor &s = c.source, &d = c.dest;
  if (is(s, 1, 0, 0) && is(d, 1, 0, 0)) return BlendOp::kAdd;
  if (is(s, 0, 0, 1) && is(d, 1, 0, 0)) return BlendOp::kAddAlpha;
  if (is(s, 0, 0, 1) && is(d, 1, 0, -1)) return BlendOp::kAlpha;
  if (is(s, 0, 1, 0) && is(d, 1, -1, 0)) return BlendOp::kSourceColor;
  if (is(s, 0, 0, 1) && is(d, 0, 0, 1)) return BlendOp::kScaleAlpha;
  return BlendOp::kFactors;
}

SpanFn SelectSpan(const SpanKey& key) {
  if (key.texels) {
    const int width = SpanWidth();
    // Width 8 is reached only where Widest found AVX2, which the 8-wide routines need.
    if (width == 8) return SelectSimdSpan8(key);
    if (width == 4) return SelectSimdSpan4(key);
  }
  return SelectScalarSpan(key);
}

SpanFn SelectScalarSpan(const SpanKey& key) {
  if (layout::IsGeneral(key)) return kGeneral[layout::GeneralIndex(key)];
  return kFast[layout::FastIndex(key)];
}

}  // namespace raster
