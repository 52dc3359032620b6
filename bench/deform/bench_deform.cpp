// The tunnel and deformation casts, the strip they feed, and one drawn 640 x 480 frame of the
// deformation effect on the headless software device with the content builder's pictures.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "effects/blobs/tunnel_caster.h"
#include "effects/deform/deform_caster.h"
#include "effects/deform/deform_effect.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"
#include "support/demo_device.h"

namespace {

bool SetUpDemo() { return SetUpDemoDevice(640, 480); }

void BM_TunnelCast(benchmark::State& state) {
  TunnelCaster caster;
  caster.SetOrigin(0.5f, -0.3f, 0.0f);
  caster.SetGlowPoint(0.0f, 0.0f, 400.0f);
  for (auto _ : state) {
    caster.Advance(1.0f);
    caster.CastAll();
    benchmark::DoNotOptimize(caster.samples[100].u);
  }
}

void BM_DeformCast(benchmark::State& state) {
  DeformCaster caster;
  caster.SetMode(static_cast<int32_t>(state.range(0)));
  caster.SetPhase(5.0f);
  caster.SetUOffset(5.0f);
  caster.SetWobble(0.5f);
  caster.SetGlowPoint(0.0f, 0.0f, 1500.0f);
  for (auto _ : state) {
    caster.Advance(1.0f);
    caster.CastAll();
    benchmark::DoNotOptimize(caster.samples[100].u);
  }
}

// Preset 200 (one layer of the warp) and 206 (the tube with the second layer).
void BM_Frame(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  DeformCaster caster;
  DeformEffect effect(caster);
  effect.Init();
  effect.Activate();
  effect.OnCommand(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DrawDemoFrame(effect, [&] { effect.RenderFrame(0.5f); });
  }
}

BENCHMARK(BM_TunnelCast)->Name("TunnelCaster/CastAll");
BENCHMARK(BM_DeformCast)->Name("DeformCaster/CastAll")->DenseRange(0, 3);
BENCHMARK(BM_Frame)
    ->Name("DeformEffect/Frame640x480")
    ->Arg(200)
    ->Arg(206)
    ->Unit(benchmark::kMillisecond);

}  // namespace
