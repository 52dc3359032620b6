// The memory bound a frame is drawn against: writing a whole frame (as a clear does) and copying
// one (as the stretch copy and the present do), 32-bit at 1920 x 1080 and 3840 x 2160, on 1, 2, 4
// and 8 of the rasterizer's workers, each taking bands of rows as the spans do. An effect's frame
// time over the write time here is its distance from that bound.
//
//   taskset -c 8-15 bandwidth_bench      (hold it to as many cores as the most workers asked for)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/raster/raster.h"
#include "platform/raster/workers.h"

namespace {

constexpr int kBandRows = 16;

struct Frames {
  int width, height;
  std::vector<uint32_t> from, to;
  Frames(int w, int h)
      : width(w), height(h), from(static_cast<size_t>(w) * h, 0x123456u), to(from.size(), 1u) {}
  uint32_t* Row(std::vector<uint32_t>& frame, int y) {
    return frame.data() + static_cast<size_t>(y) * width;
  }
};

template <typename RowFn>
void ByBands(int height, RowFn row) {
  const int bands = (height + kBandRows - 1) / kBandRows;
  raster::ParallelFor(bands, [&](int band) {
    const int end = std::min(height, (band + 1) * kBandRows);
    for (int y = band * kBandRows; y < end; ++y) row(y);
  });
}

void Write(benchmark::State& state) {
  raster::SetThreadCount(static_cast<int>(state.range(2)));
  Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  uint32_t value = 0;
  for (auto _ : state) {
    ++value;
    ByBands(f.height, [&](int y) {
      uint32_t* row = f.Row(f.to, y);
      std::fill(row, row + f.width, value);
    });
    benchmark::ClobberMemory();
  }
  raster::SetThreadCount(1);
  state.SetBytesProcessed(state.iterations() * int64_t{f.width} * f.height * 4);
}

void Copy(benchmark::State& state) {
  raster::SetThreadCount(static_cast<int>(state.range(2)));
  Frames f(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    ByBands(f.height, [&](int y) {
      std::memcpy(f.Row(f.to, y), f.Row(f.from, y), static_cast<size_t>(f.width) * 4);
    });
    benchmark::ClobberMemory();
  }
  raster::SetThreadCount(1);
  // Bytes written, so a copy and a write compare as frames per second.
  state.SetBytesProcessed(state.iterations() * int64_t{f.width} * f.height * 4);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "threads"});
  for (const int threads : {1, 2, 4, 8}) {
    b->Args({1920, 1080, threads});
    b->Args({3840, 2160, threads});
  }
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(Write)->Apply(Sizes);
BENCHMARK(Copy)->Apply(Sizes);

}  // namespace
