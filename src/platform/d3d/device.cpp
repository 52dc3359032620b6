/*
 * Keeps the drawing state that callers set, checks each draw against it and the target, and passes
 * accepted draws to a backend chosen at construction. The setters validate first, then tell the
 * observer, then change the state, so a refused call leaves the device as it was. Both draw calls
 * meet in Draw, which converts vertices into a reused buffer and filters indices before the
 * backend sees them. Draws are accepted only between BeginScene and EndScene, and EndScene submits
 * the batch. The scratch buffers belong to the device, so two draws on one device must not
 * overlap.
 */
#include "platform/d3d/device.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d/device_call_observer.h"
#include "platform/d3d/frame_observer.h"
#include "platform/d3d/pixel_formats.h"
#include "platform/d3d/state_values.h"
#include "platform/d3d/unseen.h"
#include "platform/d3d/valid_indices.h"
#include "platform/d3d/viewport.h"

namespace platform::d3d {
namespace {

// Shared by all devices rather than kept per device; null until one is set, so each use tests it
// first.
DeviceCallObserver* callObserver = nullptr;

// Returns 32 or 40 for the two exact formats, and 0 for anything else, which Draw turns into
// D3DERR_INVALIDVERTEXTYPE.
int VertexStride(DWORD vertexFormat) {
  if (vertexFormat == D3DFVF_TLVERTEX) return static_cast<int>(sizeof(D3DTLVERTEX));
  if (vertexFormat == D3DFVF_TLVERTEX2) return static_cast<int>(sizeof(D3DTLVERTEX2));
  return 0;
}

bool KnownPrimitive(D3DPRIMITIVETYPE type) {
  return type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN;
}

// Expects a format that VertexStride knows: any value other than D3DFVF_TLVERTEX is read here as
// 40-byte vertices. With a count of 0 the pointer is not read and may be null.
void ConvertVertices(const void* vertices, DWORD count, DWORD vertexFormat,
                     std::vector<raster::Vertex>& out) {
  out.resize(count);
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  if (vertexFormat == D3DFVF_TLVERTEX) {
    for (DWORD i = 0; i < count; ++i) {
      D3DTLVERTEX v;
      // Copied rather than cast, so the caller's buffer needs no particular alignment. Vertex 2 is
      // read from byte 64.
      std::memcpy(&v, bytes + static_cast<size_t>(i) * sizeof(v), sizeof(v));
      // This format has one texture pair, so the second is set to zero rather than left from an
      // earlier batch.
      out[i] = raster::Vertex{v.sx, v.sy, v.sz, v.rhw, v.color, v.specular, v.tu, v.tv, 0.0f, 0.0f};
    }
  } else {
    for (DWORD i = 0; i < count; ++i) {
      D3DTLVERTEX2 v;
      std::memcpy(&v, bytes + static_cast<size_t>(i) * sizeof(v), sizeof(v));
      out[i] =
          raster::Vertex{v.sx, v.sy, v.sz, v.rhw, v.color, v.specular, v.tu, v.tv, v.tu2, v.tv2};
    }
  }
}

}  // namespace

void SetDeviceCallObserver(DeviceCallObserver* observer) { callObserver = observer; }
DeviceCallObserver* GetDeviceCallObserver() { return callObserver; }

// The target must not be null; the device takes its own reference, dropped in the destructor. The
// clock hold taken here is let go by BeginScene.
Device::Device(bool hardware, Surface* renderTarget)
    : hardwareKind(hardware), target(renderTarget), state(DefaultDrawState()) {
  target->AddRef();
  HoldClockUntilFirstScene();
  backend = MakeBackend(BackendKindFor(hardwareKind, target->PresentWindow()), nullptr);
  // Without the GPU after all, the software rasterizer draws.
  if (backend == nullptr) backend = MakeBackend(BackendKind::kSoftware, nullptr);
}

// The order matters: the backend goes before the textures and the target are released, because it
// may still have contents to bring back to them.
Device::~Device() {
  backend->MakeSafeForCpu(nullptr);
  for (Viewport* viewport : viewports) {
    // Another owner may keep the viewport alive, so its pointer to this device is cleared before
    // the reference is dropped.
    viewport->SetDevice(nullptr);
    viewport->Release();
  }
  backend.reset();  // brings home what only the backend holds
  for (Surface*& texture : textures) ReleaseHeld(texture);
  target->Release();
}

// A viewport belongs to one device at a time. Adding it a second time, even to the same device, is
// refused, which keeps the list free of duplicates.
HRESULT Device::AddViewport(IDirect3DViewport3* viewportInterface) {
  auto* viewport = static_cast<Viewport*>(viewportInterface);
  if (viewport == nullptr || viewport->GetDevice() != nullptr) return DDERR_INVALIDPARAMS;
  viewport->AddRef();
  viewport->SetDevice(this);
  viewports.push_back(viewport);
  return D3D_OK;
}

HRESULT Device::SetCurrentViewport(IDirect3DViewport3* viewportInterface) {
  auto* viewport = static_cast<Viewport*>(viewportInterface);
  if (viewport == nullptr || viewport->GetDevice() != this) return DDERR_INVALIDPARAMS;
  // No extra reference is taken: the viewport was added to this device, and the list's reference
  // keeps it alive.
  currentViewport = viewport;
  return D3D_OK;
}

HRESULT Device::EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) {
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  for (raster::PixelFormat format : kTextureFormats) {
    // Each callback gets a fresh copy, so whatever it writes there does not reach the next entry.
    DDPIXELFORMAT description = DescribeFormat(format);
    if (callback(&description, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

HRESULT Device::BeginScene() {
  if (inScene) return D3DERR_SCENE_IN_SCENE;
  if (callObserver != nullptr) callObserver->OnBeginScene();
  ReleaseClockHold();
  inScene = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  if (callObserver != nullptr) callObserver->OnEndScene();
  // The scene's draws go to the workers; whatever looks at a surface waits for them first.
  backend->Submit();
  inScene = false;
  return D3D_OK;
}

// The range check comes first, since the value indexes the state array. A state or value that is
// not implemented is reported and refused instead of being silently stored.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE which, DWORD value) {
  if (which >= kRenderStateCount) return DDERR_INVALIDPARAMS;
  if (!ImplementsRenderState(which, value)) {
    ReportRefusedRenderState(which, value);
    return DDERR_INVALIDPARAMS;
  }
  if (callObserver != nullptr) callObserver->OnSetRenderState(which, value);
  ApplyRenderState(state, which, value);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE which, DWORD* value) {
  if (which >= kRenderStateCount || value == nullptr) return DDERR_INVALIDPARAMS;
  *value = state.renderStates[which];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD value) {
  if (stage >= kTextureStageCount || which >= kStageStateCount) return DDERR_INVALIDPARAMS;
  if (!ImplementsStageState(which, value)) {
    ReportRefusedStageState(stage, which, value);
    return DDERR_INVALIDPARAMS;
  }
  if (callObserver != nullptr) callObserver->OnSetTextureStageState(stage, which, value);
  ApplyStageState(state, stage, which, value);
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD* value) {
  if (stage >= kTextureStageCount || which >= kStageStateCount || value == nullptr) {
    return DDERR_INVALIDPARAMS;
  }
  *value = state.stages[stage].values[which];
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DTexture2* textureInterface) {
  if (stage >= kTextureStageCount) return DDERR_INVALIDPARAMS;
  Surface* texture = Surface::From(textureInterface);
  // A null texture skips the role test; any other surface must have been created as a texture.
  if (texture != nullptr && texture->GetRole() != Surface::Role::kTexture) {
    return DDERR_INVALIDPARAMS;
  }
  if (callObserver != nullptr) callObserver->OnSetTexture(stage, textureInterface);
  Hold(textures[stage], texture);
  return D3D_OK;
}

// The state is copied by value and each texture is held by the copy, so it stays usable after the
// device binds others. The slots of the receiving record must be null or already held.
void Device::CaptureState(KeptState& out) const {
  out.state = state;
  for (int stage = 0; stage < kTextureStageCount; ++stage)
    Hold(out.textures[stage], textures[stage]);
}

// Writes the state back directly, without the setters' checks or observer calls.
void Device::RestoreState(const KeptState& kept) {
  state = kept.state;
  for (int stage = 0; stage < kTextureStageCount; ++stage)
    Hold(textures[stage], kept.textures[stage]);
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                              DWORD vertexCount, DWORD flags) {
  (void)flags;
  return Draw(type, vertexFormat, vertices, vertexCount, nullptr, 0, false);
}

// Passes the indexed flag apart from the pointer, so a call with no indices draws nothing instead
// of falling back to the vertices in order.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices,
                                     DWORD vertexCount, WORD* indices, DWORD indexCount,
                                     DWORD flags) {
  (void)flags;
  return Draw(type, vertexFormat, vertices, vertexCount, indices, indexCount, true);
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, DWORD vertexFormat, const void* vertices,
                     DWORD vertexCount, const WORD* indices, DWORD indexCount, bool indexed) {
  if (!inScene) return D3DERR_SCENE_NOT_IN_SCENE;
  if (!KnownPrimitive(type)) return D3DERR_INVALIDPRIMITIVETYPE;
  if (VertexStride(vertexFormat) == 0) return D3DERR_INVALIDVERTEXTYPE;
  // Counts far beyond any batch are refused rather than trusted.
  constexpr DWORD kMaxCount = 1u << 20;
  // Exactly 1,048,576 is still accepted. The limit also guarantees that the later casts to int
  // keep the value.
  if (vertexCount > kMaxCount || indexCount > kMaxCount) return DDERR_INVALIDPARAMS;
  if ((vertexCount > 0 && vertices == nullptr) ||
      (indexed && indexCount > 0 && indices == nullptr)) {
    return DDERR_INVALIDPARAMS;
  }
  if (target->IsLost() != DD_OK) return DDERR_SURFACELOST;
  NoteDrawing();
  // Drawing that is switched off still reports success, but only after the checks above, so
  // callers get the same errors either way.
  if (!Drawing()) return D3D_OK;
  // The observer receives the caller's own vertices and indices, before conversion and filtering.
  if (callObserver != nullptr) {
    if (indexed) {
      callObserver->OnDrawIndexedPrimitive(type, vertexFormat, vertices, vertexCount, indices,
                                           indexCount);
    } else {
      callObserver->OnDrawPrimitive(type, vertexFormat, vertices, vertexCount);
    }
  }

  ConvertVertices(vertices, vertexCount, vertexFormat, vertexScratch);
  const uint16_t* drawIndices = indices;
  int drawIndexCount = static_cast<int>(indexCount);
  D3DPRIMITIVETYPE drawType = type;
  if (indexed) {
    // The filter may return another primitive type and another index array, so type, pointer and
    // count must be taken together.
    const IndicesToDraw valid = ValidIndices(type, indices, static_cast<int>(indexCount),
                                             static_cast<int>(vertexCount), indexScratch);
    drawType = valid.type;
    drawIndices = valid.indices;
    drawIndexCount = valid.count;
    // Null indices would mean "the vertices in order" to the rasterizer.
    if (drawIndexCount == 0) return D3D_OK;
  }

  // The vertex buffer is overwritten by the next draw, so its pointer is good only until then.
  backend->Draw(*target, state, textures, drawType, vertexScratch.data(),
                static_cast<int>(vertexCount), indexed ? drawIndices : nullptr,
                indexed ? drawIndexCount : 0);
  return D3D_OK;
}

}  // namespace platform::d3d
