// What the scene costs the content build: the whole build (description, bake, assembly), the
// bake on one thread, and writing the file.
#include <benchmark/benchmark.h>

#include "content/scene/scene_content.h"
#include "content/scene/scene_writer.h"

namespace {

void BM_BuildScene(benchmark::State& state) {
  for (auto _ : state) {
    const content::scene::BuiltScene built =
        content::scene::BuildScene(static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(built.lightmap.At(0, 0));
  }
}
// 0: as many baking threads as the machine has.
BENCHMARK(BM_BuildScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_EncodeScene(benchmark::State& state) {
  const content::scene::BuiltScene& built = content::scene::TheBuiltScene();
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = content::scene::EncodeScene(built.model);
    benchmark::DoNotOptimize(bytes.data());
    state.SetBytesProcessed(state.bytes_processed() + static_cast<int64_t>(bytes.size()));
  }
}
BENCHMARK(BM_EncodeScene)->Unit(benchmark::kMillisecond);

}  // namespace
