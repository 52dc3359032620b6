// The 8-wide span routines for 5-6-5 targets, blended: AVX2 (see CMakeLists.txt).
#include "platform/raster/span_simd_table.h"

namespace raster {

template <>
SpanFn SelectSimdSlice<8, 1>(const SpanKey& key) {
  return simd::Slice<8, 0, true>::Select(key);
}

}  // namespace raster
