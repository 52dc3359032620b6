// The 4-wide span routines for X8R8G8B8 targets, unblended: SSE2.
#include "platform/raster/span_simd_table.h"

namespace raster {

template <>
SpanFn SelectSimdSlice<4, 2>(const SpanKey& key) {
  return simd::Slice<4, 1, false>::Select(key);
}

}  // namespace raster
