// What the effects' tests share: the math tables, small archives on disk, and a device and
// surface that record what an effect asks of them instead of drawing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/data_archive.h"
#include "platform/d3d/d3d.h"

// Writes an archive with the given (name, contents) entries to a temporary file and opens it.
class ArchiveFile {
 public:
  explicit ArchiveFile(std::initializer_list<std::pair<std::string, std::string>> entries);
  ~ArchiveFile();
  DataArchive& Archive() { return *archive; }

 private:
  std::filesystem::path path;
  std::unique_ptr<DataArchive> archive;
};

struct RecordedDraw {
  D3DPRIMITIVETYPE type;
  DWORD vertexFormat;
  std::vector<D3DTLVERTEX> vertices;  // in drawing order (indices resolved)
  DWORD indexCount;
  std::map<D3DRENDERSTATETYPE, DWORD> states;  // every state set so far, as at this draw
  IDirect3DTexture2* texture;                  // stage 0
};

class RecordingDevice : public IDirect3DDevice3 {
 public:
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT AddViewport(IDirect3DViewport3*) override { return D3D_OK; }
  HRESULT SetCurrentViewport(IDirect3DViewport3*) override { return D3D_OK; }
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK, void*) override { return D3D_OK; }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
  HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                        DWORD vertexCount, DWORD flags) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                               DWORD vertexCount, WORD* indices, DWORD indexCount,
                               DWORD flags) override;

  std::map<D3DRENDERSTATETYPE, DWORD> states;
  std::vector<RecordedDraw> draws;
  IDirect3DTexture2* stage0 = nullptr;
};

// A surface that only records the source rectangle of each copy into it.
class RecordingSurface : public IDirectDrawSurface4 {
 public:
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT QueryInterface(IDirect3DTexture2**) override { return DDERR_UNSUPPORTED; }
  HRESULT GetAttachedSurface(DDSCAPS2*, IDirectDrawSurface4**) override {
    return DDERR_UNSUPPORTED;
  }
  HRESULT AddAttachedSurface(IDirectDrawSurface4*) override { return DDERR_UNSUPPORTED; }
  HRESULT SetClipper(IDirectDrawClipper*) override { return DD_OK; }
  HRESULT SetPalette(IDirectDrawPalette*) override { return DD_OK; }
  HRESULT GetSurfaceDesc(DDSURFACEDESC2*) override { return DDERR_UNSUPPORTED; }
  HRESULT Lock(RECT*, DDSURFACEDESC2*, DWORD, void*) override { return DDERR_UNSUPPORTED; }
  HRESULT Unlock(RECT*) override { return DDERR_NOTLOCKED; }
  HRESULT Flip(IDirectDrawSurface4*, DWORD) override { return DD_OK; }
  HRESULT Blt(RECT* destRect, IDirectDrawSurface4* source, RECT* srcRect, DWORD flags,
              void* effects) override;
  HRESULT IsLost() override { return DD_OK; }
  HRESULT Restore() override { return DD_OK; }

  std::vector<RECT> copiedFrom;
};

// Points the renderer at a recording device and surfaces of the given size for one test, and
// restores it afterwards.
class RecordingRenderer {
 public:
  RecordingRenderer(int width, int height);
  ~RecordingRenderer();
  RecordingDevice device;
  RecordingSurface primary;
  RecordingSurface backBuffer;
};

// Draws of one primitive type, in order.
std::vector<const RecordedDraw*> DrawsOfType(const RecordingDevice& device, D3DPRIMITIVETYPE type);
