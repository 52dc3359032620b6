// The slices of the SIMD span tables (span_simd_table.h), one file each. The 8-wide ones are built
// for AVX2 and called only where the processor reports it.
#pragma once

#include "platform/raster/span.h"

namespace raster {

// Slice 2 * target index + blend (target index 1 for X8R8G8B8, as span_layout.h counts).
template <int W, int kSlice>
SpanFn SelectSimdSlice(const SpanKey& key);

template <>
SpanFn SelectSimdSlice<4, 0>(const SpanKey& key);
template <>
SpanFn SelectSimdSlice<4, 1>(const SpanKey& key);
template <>
SpanFn SelectSimdSlice<4, 2>(const SpanKey& key);
template <>
SpanFn SelectSimdSlice<4, 3>(const SpanKey& key);
template <>
SpanFn SelectSimdSlice<8, 0>(const SpanKey& key);
template <>
SpanFn SelectSimdSlice<8, 1>(const SpanKey& key);
template <>
SpanFn SelectSimdSlice<8, 2>(const SpanKey& key);
template <>
SpanFn SelectSimdSlice<8, 3>(const SpanKey& key);

// Which slice a key's routine is in.
inline int SimdSliceOf(const SpanKey& key) {
  return (key.target == PixelFormat::X8R8G8B8 ? 2 : 0) + (key.blend ? 1 : 0);
}

}  // namespace raster
