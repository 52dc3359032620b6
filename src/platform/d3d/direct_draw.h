// The DirectDraw object: one object behind IDirectDraw, IDirectDraw4 and IDirect3D3, sharing
// one reference count. It lists the display's modes, remembers the mode set, and makes the
// surfaces, clippers, palettes, devices and viewports.
#pragma once

#include <memory>
#include <optional>

#include "platform/d3d/display.h"
#include "platform/d3d/ref_counted.h"
#include "platform/d3d/surface.h"

namespace platform::d3d {

class DirectDraw final : public RefCounted<IDirectDraw, IDirectDraw4, IDirect3D3> {
 public:
  DirectDraw();

  HRESULT QueryInterface(IDirectDraw4** out) override;
  HRESULT QueryInterface(IDirect3D3** out) override;
  HRESULT EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                           LPDDENUMMODESCALLBACK2 callback) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                         DWORD flags) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT GetDisplayMode(DDSURFACEDESC2* mode) override;
  HRESULT CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** out,
                        void* outer) override;
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** out, void* outer) override;
  HRESULT CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                        void* outer) override;

  HRESULT EnumZBufferFormats(REFCLSID deviceKind, LPD3DENUMPIXELFORMATSCALLBACK callback,
                             void* context) override;
  HRESULT CreateDevice(REFCLSID deviceKind, IDirectDrawSurface4* target, IDirect3DDevice3** out,
                       void* outer) override;
  HRESULT CreateViewport(IDirect3DViewport3** out, void* outer) override;

 private:
  // The mode display surfaces take: the mode set in full screen, else the desktop's.
  display::ModeInfo SurfaceMode();
  HRESULT CreatePrimary(const DDSURFACEDESC2& description, IDirectDrawSurface4** out);

  std::shared_ptr<PresentTarget> presentTarget = std::make_shared<PresentTarget>();
  DWORD cooperativeFlags = 0;
  std::optional<display::ModeInfo> setMode;
};

}  // namespace platform::d3d
