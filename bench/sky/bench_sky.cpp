// One animation step and one drawn frame of the sky effect at 640 x 480, the frame on the headless
// software device with the content builder's pictures, with and without meteors.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "effects/sky/sky_flares_effect.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"
#include "support/demo_device.h"

namespace {

bool SetUpDemo() { return SetUpDemoDevice(640, 480); }

void AddMeteors(SkyFlaresEffect& effect, int64_t count) {
  for (int64_t k = 0; k < count; ++k) effect.OnCommand(142);
}

void BM_SkyTick(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  SkyFlaresEffect effect;
  AddMeteors(effect, state.range(0));
  for (auto _ : state) {
    effect.Tick();
    benchmark::ClobberMemory();
  }
}

void BM_SkyFrame(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  SkyFlaresEffect effect;
  effect.Init();
  effect.Activate();
  AddMeteors(effect, state.range(0));
  for (int k = 0; k < 40; ++k) effect.Tick();
  for (auto _ : state) {
    DrawDemoFrame(effect);
  }
}

BENCHMARK(BM_SkyTick)->Name("SkyFlaresEffect/Tick")->Arg(0)->Arg(50);
BENCHMARK(BM_SkyFrame)
    ->Name("SkyFlaresEffect/Frame640x480")
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
