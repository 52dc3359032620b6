// How the tables of span routines are laid out, one table per SIMD width and one of scalar
// routines: the fast routines by target, depth mode, first stage's fetch, blend and specular; the
// general ones (a second stage or any depth comparison) by target, blend and specular.
#pragma once

#include "platform/raster/span.h"

namespace raster::layout {

// Internal linkage throughout: some files including this are built for AVX2, and a shared inline
// copy of its code must never be what the others call.

constexpr int kDepthModes = 4;  // the fast ones: off, less-equal with and without write, always
constexpr int kFetches = 5;
constexpr int kFastCount = 2 * kDepthModes * kFetches * 2 * 2;
constexpr int kGeneralCount = 2 * 2 * 2;

static constexpr PixelFormat TargetOf(int i) {
  return i ? PixelFormat::X8R8G8B8 : PixelFormat::R5G6B5;
}

static inline bool IsGeneral(const SpanKey& key) {
  return key.general || key.depth == DepthMode::kGeneral;
}

static inline int TailOf(const SpanKey& key) {
  return (key.blend ? 2 : 0) + (key.specular ? 1 : 0);
}

static inline int TargetIndex(const SpanKey& key) {
  return key.target == PixelFormat::X8R8G8B8 ? 1 : 0;
}

static inline int GeneralIndex(const SpanKey& key) { return TargetIndex(key) * 4 + TailOf(key); }

static inline int FastIndex(const SpanKey& key) {
  return ((TargetIndex(key) * kDepthModes + static_cast<int>(key.depth)) * kFetches +
          static_cast<int>(key.tex0)) *
             4 +
         TailOf(key);
}

}  // namespace raster::layout
