// Frame presentation and the small render-state helpers effects call.
#include "platform/d3d/unseen.h"
#include "platform/win32/win32.h"
#include "render/renderer.h"

// Both set-up paths call this once the device exists. The blend factors set here matter only after
// SetAlphaBlend turns blending on, because that switch is not touched here.
void Renderer::SetInitialStates() {
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID);
  device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  // Any alpha-blended drawing adds until an effect says otherwise.
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  SetFiltering(1);
}

void Renderer::ClearFrame() {
  // The rectangle covers the whole target, and depth is cleared to 1.0, the far end of the 0 to 1
  // range set in CreateViewport.
  D3DRECT rect = {0, 0, width, height};
  viewport->Clear2(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000, 1.0f, 0);
}

// Full screen flips the chain; windowed mode stretches the back buffer over the client area. A
// lost surface is restored and this frame is dropped, while a busy one is tried again.
void Renderer::Present() {
  if (primary == nullptr) return;
  if (windowed == 0) {
    for (;;) {
      const HRESULT result = primary->Flip(nullptr, DDFLIP_WAIT);
      if (result == DDERR_SURFACELOST) {
        primary->Restore();
        return;
      }
      if (result != DDERR_WASSTILLDRAWING) return;
    }
  }
  RECT source = {0, 0, width, height};
  RECT client = {};
  // The primary surface spans the desktop, so the client size must be moved to screen coordinates.
  // A 640 x 480 client area at (100, 50) gives the destination 100, 50, 740, 530.
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  RECT destination = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
  for (;;) {
    const HRESULT result = primary->Blt(&destination, backBuffer, &source, 0, nullptr);
    if (result == DDERR_SURFACELOST) {
      primary->Restore();
      return;
    }
    if (result != DDERR_WASSTILLDRAWING) return;
  }
}

void Renderer::CopyFrontToBack(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  RECT source = {left, top, right, bottom};
  RECT destination = {0, 0, width, height};
  // Only a busy surface repeats the blit; any other result, failure included, ends the loop.
  HRESULT result;
  do {
    result = backBuffer->Blt(&destination, primary, &source, 0, nullptr);
  } while (result == DDERR_WASSTILLDRAWING);
}

void Renderer::StretchBack(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  RECT source = {left, top, right, bottom};
  RECT destination = {0, 0, width, height};
  HRESULT result;
  do {
    result = backBuffer->Blt(&destination, backBuffer, &source, 0, nullptr);
  } while (result == DDERR_WASSTILLDRAWING);
}

void Renderer::SetZEnable(uint32_t value) { device->SetRenderState(D3DRENDERSTATE_ZENABLE, value); }

void Renderer::SetAlphaBlend(uint32_t value) {
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, value);
}

// Mode 1 selects linear filtering and every other value selects point sampling, for texture stage
// 0 only.
void Renderer::SetFiltering(int32_t mode) {
  const bool linear = mode == 1;
  device->SetTextureStageState(0, D3DTSS_MINFILTER, linear ? D3DTFN_LINEAR : D3DTFN_POINT);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, linear ? D3DTFG_LINEAR : D3DTFG_POINT);
}

bool Renderer::PictureWanted() const {
  return platform::d3d::Drawing() || !platform::d3d::RoughUnseen();
}
