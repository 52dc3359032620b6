// The 4-wide span routines for 5-6-5 targets, unblended: SSE2.
#include "platform/raster/span_simd_table.h"

namespace raster {

template <>
SpanFn SelectSimdSlice<4, 0>(const SpanKey& key) {
  return simd::Slice<4, 0, false>::Select(key);
}

}  // namespace raster
