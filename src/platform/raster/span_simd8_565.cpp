// The 8-wide span routines for 5-6-5 targets, unblended: AVX2 (see CMakeLists.txt).
#include "platform/raster/span_simd_table.h"

namespace raster {

template <>
SpanFn SelectSimdSlice<8, 0>(const SpanKey& key) {
  return simd::Slice<8, 0, false>::Select(key);
}

}  // namespace raster
