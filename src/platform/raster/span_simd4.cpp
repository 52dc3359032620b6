// The 4-wide span routines: SSE2, which every x86-64 processor has.
#include "platform/raster/span_simd_table.h"

namespace raster {

SpanFn SelectSimdSpan4(const SpanKey& key) { return simd::Table<4>::Select(key); }

}  // namespace raster
