// The 8-wide span routines for X8R8G8B8 targets, blended: AVX2 (see CMakeLists.txt).
#include "platform/raster/span_simd_table.h"

namespace raster {

template <>
SpanFn SelectSimdSlice<8, 3>(const SpanKey& key) {
  return simd::Slice<8, 1, true>::Select(key);
}

}  // namespace raster
