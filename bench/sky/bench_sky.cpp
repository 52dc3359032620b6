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

namespace {

bool SetUpDemo() {
  static const bool ready = [] {
    platform::GetOptions().headless = true;
    FillRandomTable();
    InitMathTables();
    static std::unique_ptr<DataArchive> archive =
        DataArchive::OpenPath(std::string(ZORVAK_DATA_DIR) + "/zorvak.dat").archive;
    if (!archive) return false;
    dataArchive = archive.get();
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "sky-bench";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "sky-bench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
    TheRenderer().exitOnError = 0;
    TheRenderer().quiet = 1;
    return TheRenderer().InitFullScreen(640, 480, 32, window, 1) == 0 &&
           TheRenderer().Device() != nullptr;
  }();
  return ready;
}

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
  Renderer& renderer = TheRenderer();
  for (auto _ : state) {
    effect.PreRender();
    renderer.Device()->BeginScene();
    effect.Render();
    renderer.Device()->EndScene();
    renderer.Present();
  }
}

BENCHMARK(BM_SkyTick)->Name("SkyFlaresEffect/Tick")->Arg(0)->Arg(50);
BENCHMARK(BM_SkyFrame)
    ->Name("SkyFlaresEffect/Frame640x480")
    ->Arg(0)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);

}  // namespace
