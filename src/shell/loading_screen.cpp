#include "shell/loading_screen.h"

#include "render/renderer.h"

void DrawLoadingScreen() {
  Renderer& renderer = TheRenderer();
  renderer.ClearFrame();
  renderer.Present();
}
