// The whole frame of each effect as the main loop draws it: one animation step (Tick), PreRender,
// the scene (Render and the fade overlay), Present; at 640 x 480 and 1920 x 1080 with 1, 2 and 4
// threads. Frames are drawn half-way between two steps, as smooth motion draws most of them (the
// blends all run; at the steps themselves a frame costs what the stepped look costs). One run
// measures one size (the device is set up once): pick it with
// --benchmark_filter, as scripts/bench_frames.sh does.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/raster/raster.h"
#include "sequencing/effect.h"
#include "sequencing/motion.h"
#include "sequencing/overlay.h"
#include "shell/effect_table.h"
#include "support/demo_device.h"

namespace {

constexpr int kSizes[2][2] = {{640, 480}, {1920, 1080}};

// The ten effects built and initialised once, at the size of the first benchmark that runs.
int preparedSize = -1;

bool Prepare(int size) {
  if (preparedSize == size) return true;
  if (preparedSize >= 0) return false;
  if (!SetUpDemoDevice(kSizes[size][0], kSizes[size][1])) return false;
  BuildEffectTable();
  for (uint32_t i = 0; i < effectTable.count; ++i) effectTable.effects[i]->Init();
  preparedSize = size;
  return true;
}

void RunFrames(benchmark::State& state, float alpha) {
  const int effectIndex = static_cast<int>(state.range(0));
  const int size = static_cast<int>(state.range(1));
  const int threads = static_cast<int>(state.range(2));
  if (!Prepare(size)) {
    state.SkipWithError("one size per run (see --benchmark_filter), or no archive or device");
    return;
  }
  raster::SetThreadCount(threads);
  Effect& effect = *effectTable.effects[effectIndex];
  effect.Activate();
  for (int i = 0; i < 30; ++i) effect.Tick();  // past the first, emptier steps
  IDirect3DDevice3* device = TheRenderer().Device();
  SetFrameAlpha(alpha);
  for (auto _ : state) {
    effect.Tick();
    DrawDemoFrame(effect, [&] {
      effect.Render();
      DWORD cullMode = D3DCULL_CCW;
      device->GetRenderState(D3DRENDERSTATE_CULLMODE, &cullMode);
      DrawFadeOverlay();
      device->SetRenderState(D3DRENDERSTATE_CULLMODE, cullMode);
    });
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  SetFrameAlpha(1.0f);
  raster::SetThreadCount(1);
}

void BM_EffectFrame(benchmark::State& state) { RunFrames(state, 0.5f); }
// The same frames drawn at the step itself, as --motion steps draws every frame: the difference to
// BM_EffectFrame is the cost of the blending.
void BM_EffectFrameAtStep(benchmark::State& state) { RunFrames(state, 1.0f); }

// The blend itself: a frame between two steps blends this many screen vertices (the flag's cloth
// has 961, the sky's body and the water a few thousand at most).
void BM_BlendVertices(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<D3DTLVERTEX> before(count), after(count), out;
  for (size_t k = 0; k < count; ++k) {
    const float f = static_cast<float>(k);
    before[k] = {f, f * 0.5f, 0.5f, 1.0f, 0xFF102030u, 0xFF000000u, 0.1f, 0.2f};
    after[k] = {f + 3.0f, f * 0.5f - 2.0f, 0.6f, 0.9f, 0xFF405060u, 0xFF101010u, 0.2f, 0.3f};
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(MixVertices(before, after, 0.37f, out).data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_BlendVertices)->Arg(1024)->Arg(4096);

void Arguments(benchmark::internal::Benchmark* b) {
  for (int size = 0; size < 2; ++size)
    for (int effect = 1; effect <= 9; ++effect)
      for (int threads : {1, 2, 4}) b->Args({effect, size, threads});
}

BENCHMARK(BM_EffectFrame)
    ->Apply(Arguments)
    ->ArgNames({"effect", "size", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK(BM_EffectFrameAtStep)
    ->Apply(Arguments)
    ->ArgNames({"effect", "size", "threads"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace
