// One hook per device call, for the frame tracer. Each is called once a call has been accepted,
// before it takes effect; none is installed by default.
#pragma once

#include "platform/d3d/d3d.h"

namespace platform::d3d {

class DeviceCallObserver {
 public:
  virtual ~DeviceCallObserver() = default;
  // A device was made; the frame tracer reads its buffers and state when a traced frame begins.
  virtual void OnDeviceCreated(IDirect3DDevice3* device) { (void)device; }
  virtual void OnBeginScene() = 0;
  virtual void OnEndScene() = 0;
  virtual void OnSetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual void OnSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
  virtual void OnSetTexture(DWORD stage, IDirect3DTexture2* texture) = 0;
  virtual void OnClear(const D3DRECT* rects, DWORD rectCount, DWORD flags, D3DCOLOR color,
                       D3DVALUE z) = 0;
  virtual void OnDrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices,
                               DWORD vertexCount) = 0;
  virtual void OnDrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat,
                                      const void* vertices, DWORD vertexCount, const WORD* indices,
                                      DWORD indexCount) = 0;
  // A stretching copy between surfaces (the copy of the shown frame into the next one among them).
  virtual void OnBlt(IDirectDrawSurface4* dest, const RECT& destRect, IDirectDrawSurface4* source,
                     const RECT& srcRect) = 0;
};

// Null removes the observer. The observer is not owned.
void SetDeviceCallObserver(DeviceCallObserver* observer);
DeviceCallObserver* GetDeviceCallObserver();

}  // namespace platform::d3d
