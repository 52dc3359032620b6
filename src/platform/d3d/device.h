// The Direct3D device: a state block over a drawing backend (the software rasterizer or OpenGL,
// backend.h), drawing pre-transformed vertices into its target surface and the depth buffer
// attached to it.
#pragma once

#include <memory>
#include <vector>

#include "platform/d3d/backend.h"
#include "platform/d3d/ref_counted.h"
#include "platform/d3d/surface.h"
#include "platform/raster/raster.h"

namespace platform::d3d {

class Viewport;

class Device final : public RefCounted<IDirect3DDevice3> {
 public:
  Device(bool hardwareKind, Surface* target);
  ~Device() override;

  HRESULT AddViewport(IDirect3DViewport3* viewport) override;
  HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) override;
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                        DWORD vertexCount, DWORD flags) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                               DWORD vertexCount, WORD* indices, DWORD indexCount,
                               DWORD flags) override;

  // What the device keeps between draws, with the textures held (state_block.h).
  struct KeptState {
    DrawState state;
    Surface* textures[kTextureStageCount] = {};
  };
  void CaptureState(KeptState& out) const;
  void RestoreState(const KeptState& kept);

  Surface* Target() const { return target; }
  // Whether stage 0 is still the legacy texture-map blend's (see DrawState).
  bool LegacyStageZero() const { return state.legacyStageZero; }
  bool IsHardwareKind() const { return hardwareKind; }
  Viewport* CurrentViewport() const { return currentViewport; }
  // What draws this device's calls.
  Backend& GetBackend() const { return *backend; }

 private:
  HRESULT Draw(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices, DWORD vertexCount,
               const WORD* indices, DWORD indexCount, bool indexed);

  bool hardwareKind;
  Surface* target;  // held
  DrawState state;
  Surface* textures[kTextureStageCount] = {};  // held
  std::vector<Viewport*> viewports;            // held
  Viewport* currentViewport = nullptr;
  bool inScene = false;
  // Reused from draw to draw, so drawing allocates only while a frame's largest batch grows.
  std::vector<raster::Vertex> vertexScratch;
  std::vector<uint16_t> indexScratch;
  std::unique_ptr<Backend> backend;
};

}  // namespace platform::d3d
