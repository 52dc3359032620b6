// The 4-wide span routines for X8R8G8B8 targets, blended: SSE2.
#include "platform/raster/span_simd_table.h"

namespace raster {

template <>
SpanFn SelectSimdSlice<4, 3>(const SpanKey& key) {
  return simd::Slice<4, 1, true>::Select(key);
}

}  // namespace raster
