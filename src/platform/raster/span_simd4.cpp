// The 4-wide span routines: the slice a key's routine is in.
#include "platform/raster/span_simd_slices.h"

namespace raster {

SpanFn SelectSimdSpan4(const SpanKey& key) {
  switch (SimdSliceOf(key)) {
    case 0:
      return SelectSimdSlice<4, 0>(key);
    case 1:
      return SelectSimdSlice<4, 1>(key);
    case 2:
      return SelectSimdSlice<4, 2>(key);
    default:
      return SelectSimdSlice<4, 3>(key);
  }
}

}  // namespace raster
