// The 4-wide span routines for 5-6-5 targets, blended: SSE2.
#include "platform/raster/span_simd_table.h"

namespace raster {

template <>
SpanFn SelectSimdSlice<4, 1>(const SpanKey& key) {
  return simd::Slice<4, 0, true>::Select(key);
}

}  // namespace raster
