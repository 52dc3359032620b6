#include "sequencing/overlay.h"

#include "render/renderer.h"
#include "sequencing/commands.h"
#include "sequencing/demo_state.h"

namespace {

// The value as an alpha byte, truncated toward zero; the last step of the fade-out dips just below
// 0.
uint32_t AlphaOf(float value) {
  const int alpha = static_cast<int>(value * 255.0f);
  return static_cast<uint32_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));
}

void DrawFullScreenQuad(IDirect3DDevice3* device, D3DCOLOR diffuse) {
  const float w = static_cast<float>(chosenMode.width);
  const float h = static_cast<float>(chosenMode.height);
  const float corners[6][2] = {{0, 0}, {w, 0}, {0, h}, {w, 0}, {w, h}, {0, h}};
  D3DTLVERTEX vertices[6];
  for (int i = 0; i < 6; ++i) {
    vertices[i] =
        D3DTLVERTEX{corners[i][0], corners[i][1], 0.99f, 1.0f, diffuse, 0xFF000000u, 0, 0};
  }
  device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, vertices, 6, 0);
}

void DrawShade(IDirect3DDevice3* device, D3DCOLOR diffuse, DWORD textureBlend, DWORD destBlend) {
  Renderer& renderer = TheRenderer();
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  renderer.UnbindTexture();
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, textureBlend);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, destBlend);
  DrawFullScreenQuad(device, diffuse);
}

}  // namespace

void DrawFadeOverlay() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  const double w = static_cast<double>(chosenMode.width);
  const double h = static_cast<double>(chosenMode.height);

  const Ramp fade = ShownRamp(fadeRamp);
  const Ramp flash = ShownRamp(flashRamp);
  const Ramp music = ShownRamp(musicRamp);
  const Ramp zoom = ShownRamp(zoomRamp);
  const Ramp stretch = ShownRamp(stretchRamp);
  if (fade.active != 0) {
    DrawShade(device, AlphaOf(fade.value) << 24, D3DTBLEND_MODULATE, D3DBLEND_SRCALPHA);
  }
  if (flash.active != 0) {
    DrawShade(device, (AlphaOf(flash.value) << 24) | 0x00FFFFFFu, D3DTBLEND_MODULATE, D3DBLEND_ONE);
  }
  if (music.active != 0) {
    DrawShade(device, AlphaOf(music.value) << 24, D3DTBLEND_MODULATEALPHA, D3DBLEND_SRCALPHA);
  }
  if (zoom.active != 0) {
    const double k = static_cast<double>(zoom.value) * 0.49;
    renderer.CopyFrontToBack(
        static_cast<int32_t>(w * (0.5 - k)), static_cast<int32_t>(h * (0.5 - k)),
        static_cast<int32_t>(w * (0.5 + k)), static_cast<int32_t>(h * (0.5 + k)));
  }
  if (stretch.active != 0) {
    renderer.CopyFrontToBack(0, 0, static_cast<int32_t>(w * static_cast<double>(stretch.value)),
                             static_cast<int32_t>(h));
  }
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
}
