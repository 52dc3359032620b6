// One animation step and one drawn frame of the flag and particle effects at 640 x 480, the frame
// on the headless software device with the content builder's pictures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "effects/flag/flag_effect.h"
#include "effects/objects/objects_effect.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"
#include "support/demo_device.h"

namespace {

// The archive and the device, made once for every benchmark.
bool SetUpDemo() { return SetUpDemoDevice(640, 480); }

template <typename EffectType>
void BM_Tick(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  EffectType effect;
  for (auto _ : state) {
    effect.Tick();
    benchmark::ClobberMemory();
  }
}

template <typename EffectType>
void BM_Frame(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  EffectType effect;
  effect.Init();
  effect.Activate();
  effect.Tick();
  for (auto _ : state) {
    DrawDemoFrame(effect);
  }
}

BENCHMARK(BM_Tick<FlagEffect>)->Name("FlagEffect/Tick");
BENCHMARK(BM_Frame<FlagEffect>)->Name("FlagEffect/Frame640x480")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tick<ObjectsEffect>)->Name("ObjectsEffect/Tick");
BENCHMARK(BM_Frame<ObjectsEffect>)
    ->Name("ObjectsEffect/Frame640x480")
    ->Unit(benchmark::kMillisecond);

}  // namespace
