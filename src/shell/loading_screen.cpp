#include "shell/loading_screen.h"

#include <algorithm>
#include <cmath>

#include "archive/data_archive.h"
#include "render/renderer.h"

namespace {

// Six vertices of a quad as two triangles: top-left, top-right, bottom-left, top-right,
// bottom-right, bottom-left.
void DrawQuad(IDirect3DDevice3* device, float left, float top, float right, float bottom, float z,
              D3DCOLOR diffuse, float uLeft, float uRight) {
  const D3DTLVERTEX topLeft{left, top, z, 1.0f, diffuse, 0xFF000000u, uLeft, 0.0f};
  const D3DTLVERTEX topRight{right, top, z, 1.0f, diffuse, 0xFF000000u, uRight, 0.0f};
  const D3DTLVERTEX bottomLeft{left, bottom, z, 1.0f, diffuse, 0xFF000000u, uLeft, 1.0f};
  const D3DTLVERTEX bottomRight{right, bottom, z, 1.0f, diffuse, 0xFF000000u, uRight, 1.0f};
  D3DTLVERTEX vertices[6] = {topLeft, topRight, bottomLeft, topRight, bottomRight, bottomLeft};
  device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, vertices, 6, 0);
}

}  // namespace

void DrawLoadingScreen() {
  Renderer& renderer = TheRenderer();
  renderer.ClearFrame();
  const uint32_t logo = renderer.LoadTexture(dataArchive, "zorvak3d.tga", kPictureTga24);
  const uint32_t label = renderer.LoadTexture(dataArchive, "loading.tga", kPictureTga24);
  const int w = renderer.Width();
  const int h = renderer.Height();
  IDirect3DDevice3* device = renderer.Device();
  if (SUCCEEDED(device->BeginScene())) {
    renderer.BindTexture(logo);
    // The logo is mapped mirrored: u runs from 1 on the left to 0 on the right. It fills the
    // middle eight tenths of a 4:3 frame and keeps that shape, centred, in a wider one.
    const float logoW = 0.8f * std::min(static_cast<float>(w), h * 4.0f / 3.0f);
    const float logoLeft = 0.5f * (static_cast<float>(w) - logoW);
    DrawQuad(device, logoLeft - 0.5f, 0.1f * h - 0.5f, logoLeft + logoW - 0.5f, 0.9f * h - 0.5f,
             0.99f, 0xFFCCCCCCu, 1.0f, 0.0f);
    renderer.BindTexture(label);
    // The label keeps its 4:3 size too, at the frame's lower right.
    const int labelScale = std::min(w, h * 4 / 3);
    const float left = static_cast<float>(w - static_cast<int>(0.2 * labelScale));
    const float right = static_cast<float>(w - static_cast<int>(0.05 * labelScale));
    const float top = static_cast<float>(h - static_cast<int>(0.1 * h));
    const float bottom = static_cast<float>(h - static_cast<int>(0.025 * h));
    DrawQuad(device, left, top, right, bottom, 0.89f, 0xFFFFFFFFu, 0.0f, 1.0f);
    device->EndScene();
  }
  renderer.Present();
}
