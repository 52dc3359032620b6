// The 8-wide span routines, compiled for AVX2 (see CMakeLists.txt); only called where the
// processor reports AVX2.
#include "platform/raster/span_simd_table.h"

namespace raster {

SpanFn SelectSimdSpan8(const SpanKey& key) { return simd::Table<8>::Select(key); }

}  // namespace raster
