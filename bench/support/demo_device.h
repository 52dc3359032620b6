// The demo's content and a headless software device, made once for a benchmark binary.
#pragma once

#include <cstdint>

#include "render/renderer.h"
#include "sequencing/effect.h"

// Opens the built archive, fills the random and math tables and sets up a full-screen headless
// device of width x height (again at another size when asked). False when anything is missing.
bool SetUpDemoDevice(uint32_t width = 640, uint32_t height = 480);

// One frame as the main loop draws it: the effect's PreRender, the scene around `draw`, Present.
template <typename Draw>
void DrawDemoFrame(Effect& effect, Draw draw) {
  Renderer& renderer = TheRenderer();
  effect.PreRender();
  renderer.Device()->BeginScene();
  draw();
  renderer.Device()->EndScene();
  renderer.Present();
}

inline void DrawDemoFrame(Effect& effect) {
  DrawDemoFrame(effect, [&effect] { effect.Render(); });
}
