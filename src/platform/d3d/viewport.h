// A viewport: the rectangle of the device's target that clears are clipped to.
#pragma once

#include "platform/d3d/ref_counted.h"

namespace platform::d3d {

class Device;

class Viewport final : public RefCounted<IDirect3DViewport3> {
 public:
  HRESULT SetViewport2(D3DVIEWPORT2* viewport) override;
  HRESULT GetViewport2(D3DVIEWPORT2* viewport) override;
  HRESULT Clear2(DWORD rectCount, D3DRECT* rects, DWORD flags, D3DCOLOR color, D3DVALUE z,
                 DWORD stencil) override;

  // Set by the device the viewport is added to; cleared when that device goes.
  Device* GetDevice() const { return device; }
  void SetDevice(Device* owner) { device = owner; }

 private:
  Device* device = nullptr;
  D3DVIEWPORT2 parameters{};
  bool parametersSet = false;
};

}  // namespace platform::d3d
