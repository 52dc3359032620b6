// The 8-wide span routines: the slice a key's routine is in. Only called where the processor
// reports AVX2.
#include "platform/raster/span_simd_slices.h"

namespace raster {

SpanFn SelectSimdSpan8(const SpanKey& key) {
  switch (SimdSliceOf(key)) {
    case 0:
      return SelectSimdSlice<8, 0>(key);
    case 1:
      return SelectSimdSlice<8, 1>(key);
    case 2:
      return SelectSimdSlice<8, 2>(key);
    default:
      return SelectSimdSlice<8, 3>(key);
  }
}

}  // namespace raster
