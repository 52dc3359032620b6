// One animation step and one drawn 640 x 480 frame of the fountain effect on the headless
// software device with the content builder's pictures, and the word build that start-up pays.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "effects/fountain/fountain_effect.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"
#include "support/demo_device.h"

namespace {

bool SetUpDemo() { return SetUpDemoDevice(640, 480); }

// The effect as a viewer sees it late in the scene: the fourth word floating, three drops falling.
std::unique_ptr<FountainEffect> MakeEffect() {
  auto effect = std::make_unique<FountainEffect>();
  effect->Init();
  effect->Activate();
  for (int k = 0; k < 4; ++k) effect->OnCommand(153);
  for (int k = 0; k < 120; ++k) effect->Tick();
  return effect;
}

void BM_Tick(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  auto effect = MakeEffect();
  for (auto _ : state) {
    effect->Tick();
    benchmark::ClobberMemory();
  }
}

void BM_Frame(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  auto effect = MakeEffect();
  Renderer& renderer = TheRenderer();
  for (auto _ : state) {
    effect->PreRender();
    renderer.Device()->BeginScene();
    effect->Render();
    renderer.Device()->EndScene();
    renderer.Present();
  }
}

void BM_BuildWords(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  for (auto _ : state) {
    FountainEffect effect;
    benchmark::DoNotOptimize(effect.words.data());
  }
}

BENCHMARK(BM_Tick)->Name("FountainEffect/Tick");
BENCHMARK(BM_Frame)->Name("FountainEffect/Frame640x480")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildWords)->Name("FountainEffect/Construct")->Unit(benchmark::kMillisecond);

}  // namespace
