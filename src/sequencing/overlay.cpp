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
  // Speeding up, the zoom and the widening copy the frame shown last, so the picture runs away
  // frame after frame into one colour. Slowing down, they magnify the frame being drawn instead:
  // the new picture shows at once, enlarged, and settles to its own size as the ramp ends,
  // rather than a frozen field cutting to it.
  auto copy = [&renderer](bool ofNewFrame, double left, double top, double right, double bottom) {
    const auto l = static_cast<int32_t>(left), t = static_cast<int32_t>(top);
    const auto r = static_cast<int32_t>(right), b = static_cast<int32_t>(bottom);
    if (ofNewFrame) {
      renderer.StretchBack(l, t, r, b);
    } else {
      renderer.CopyFrontToBack(l, t, r, b);
    }
  };
  if (zoom.active != 0) {
    const double k = static_cast<double>(zoom.value) * 0.49;
    copy(zoom.step > 0.0f, w * (0.5 - k), h * (0.5 - k), w * (0.5 + k), h * (0.5 + k));
  }
  if (stretch.active != 0) {
    copy(stretch.step > 0.0f, 0, 0, w * static_cast<double>(stretch.value), h);
  }
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
}
