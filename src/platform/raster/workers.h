// The pool of worker threads the rasterizer draws with (ThreadCount() threads, the calling one
// included), open to any loop whose iterations are independent: each index runs exactly once, on
// some thread, and ParallelFor returns when all have run. A loop that writes only what its own
// index owns gives the same result for every thread count.
#pragma once

#include <functional>

namespace raster {

// Runs body(i) for i in [0, count). Called from the main thread only; calls made from inside a
// body run on the calling thread alone.
void ParallelFor(int count, const std::function<void(int)>& body);

}  // namespace raster
