// What a finished frame costs the hardware device on its way to the screen, per frame, at the wide
// sizes: reading it back (what a flip did before the window had a context of its own, and still
// does for a recording) and sending the shown frame up again (a copy of it, for effects 4, 5 and
// 7), against trading the front and back colour and stretching the shown frame on the GPU. Each
// iteration waits for the GPU (glFinish), so the GPU's own work is in the time.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

#include "platform/gl/presenter.h"
#include "platform/gl/renderer.h"

namespace {

struct Rig {
  std::unique_ptr<gl::Renderer> renderer;
  std::unique_ptr<gl::Presenter> presenter;
  std::vector<uint8_t> front, back;
  raster::Target frontTarget{}, backTarget{};

  Rig(int width, int height) {
    renderer = gl::Renderer::Create(nullptr);
    if (renderer == nullptr) return;
    presenter = gl::Presenter::Create(*renderer, nullptr);
    const int pitch = width * 4;
    front.assign(static_cast<size_t>(pitch) * height, 0x40);
    back.assign(static_cast<size_t>(pitch) * height, 0x80);
    frontTarget = {front.data(), pitch, width, height, raster::PixelFormat::X8R8G8B8, nullptr, 0};
    backTarget = {back.data(), pitch, width, height, raster::PixelFormat::X8R8G8B8, nullptr, 0};
    renderer->Upload(&front, frontTarget, true, false);
    renderer->Upload(&back, backTarget, true, false);
  }
};

void ReadBackAndSendUp(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (rig.presenter == nullptr) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  for (auto _ : state) {
    rig.renderer->Download(&rig.back, rig.backTarget, true, false);  // the flip's read back
    rig.renderer->Upload(&rig.back, rig.backTarget, true, false);    // the shown frame sent up
    glFinish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                          static_cast<int64_t>(rig.back.size()));
}

void SwapAndStretchOnTheGpu(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (rig.presenter == nullptr) {
    state.SkipWithError("no OpenGL 3.3 context");
    return;
  }
  const gl::PixelRect whole{0, 0, rig.frontTarget.width, rig.frontTarget.height};
  for (auto _ : state) {
    rig.renderer->SwapColor(&rig.front, rig.frontTarget, &rig.back, rig.backTarget);
    rig.presenter->Stretch(&rig.back, rig.backTarget, whole, &rig.front, rig.frontTarget, whole);
    glFinish();
  }
}

BENCHMARK(ReadBackAndSendUp)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(SwapAndStretchOnTheGpu)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

}  // namespace
