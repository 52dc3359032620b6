// One traced frame with 1, 2 and 4 threads, and one drawn frame of the ray-traced scene at 640 x
// 480 on the headless software device with the content builder's pictures and path; rays counted as
// primary samples.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "effects/raytrace/raytrace_effect.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "platform/raster/raster.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"
#include "support/demo_device.h"

namespace {

bool SetUpDemo() { return SetUpDemoDevice(640, 480); }

// A camera some way along the path, with all three spheres in view.
void Advance(RayTraceEffect& effect) {
  for (int tick = 0; tick < 20; ++tick) effect.Tick();
}

void CountRays(benchmark::State& state) {
  state.counters["rays/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * RayTracer::kWidth * RayTracer::kHeight,
      benchmark::Counter::kIsRate);
}

void BM_TraceFrame(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  RayTraceEffect effect;
  effect.Init();
  Advance(effect);
  effect.PlaceScene();
  effect.tracer.camera = effect.keyCamera;
  effect.tracer.yawDegrees = effect.keyYaw;
  raster::SetThreadCount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    effect.tracer.TraceFrame();
    benchmark::ClobberMemory();
  }
  raster::SetThreadCount(1);
  CountRays(state);
}

void BM_Render(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  RayTraceEffect effect;
  effect.Init();
  effect.Activate();
  Advance(effect);
  for (auto _ : state) {
    DrawDemoFrame(effect);
  }
  CountRays(state);
}

BENCHMARK(BM_TraceFrame)
    ->Name("RayTraceEffect/TraceFrame160x120")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render)->Name("RayTraceEffect/Frame640x480")->Unit(benchmark::kMillisecond);

}  // namespace
