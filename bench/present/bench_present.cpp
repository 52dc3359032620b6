// The SDL display's present of one finished frame, through each path: SDL's renderer and the
// window's own surface. Needs a display (run it under Xvfb for the machine without one); with
// SDL's dummy driver both paths still run, the surface path then in memory only.
//
//   present_bench --benchmark_filter=Window     (the frame the window's size, 1 and 4 workers)
//   present_bench --benchmark_filter=Scaled     (640 x 480 shown in a 1920 x 1080 window)
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d/sdl_display.h"
#include "platform/raster/raster.h"
#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"

namespace {

using platform::d3d::PresentPath;

HWND MakeWindow(int width, int height) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "present-bench";
    RegisterClassA(&windowClass);
    registered = true;
  }
  return CreateWindowExA(0, "present-bench", "present", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                         nullptr, nullptr, nullptr, nullptr);
}

void Present(benchmark::State& state, PresentPath path, int frameWidth, int frameHeight,
             int windowWidth, int windowHeight) {
  raster::SetThreadCount(static_cast<int>(state.range(0)));
  HWND window = MakeWindow(windowWidth, windowHeight);
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr) {
    state.SkipWithError("no SDL window");
    return;
  }
  SDL_ShowWindow(sdlWindow);
  std::vector<uint32_t> pixels(static_cast<size_t>(frameWidth) * frameHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u);
  const platform::display::Frame frame{pixels.data(), frameWidth * 4, frameWidth, frameHeight, 32};
  {
    platform::d3d::SdlDisplay display(path);
    display.Present(window, frame, false);  // the first frame makes the renderer or the surface
    if (display.PathOf(window) != path) {
      state.SkipWithError("this path cannot be had here");
    } else {
      for (auto _ : state) display.Present(window, frame, false);
    }
  }
  DestroyWindow(window);
  state.SetItemsProcessed(state.iterations());
}

void BM_PresentWindowRenderer(benchmark::State& state) {
  Present(state, PresentPath::kRenderer, 1920, 1080, 1920, 1080);
}
void BM_PresentWindowSurface(benchmark::State& state) {
  Present(state, PresentPath::kWindowSurface, 1920, 1080, 1920, 1080);
}
void BM_PresentScaledRenderer(benchmark::State& state) {
  Present(state, PresentPath::kRenderer, 640, 480, 1920, 1080);
}
void BM_PresentScaledSurface(benchmark::State& state) {
  Present(state, PresentPath::kWindowSurface, 640, 480, 1920, 1080);
}

BENCHMARK(BM_PresentWindowRenderer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentWindowSurface)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentScaledRenderer)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PresentScaledSurface)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
