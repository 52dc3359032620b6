#include "platform/d3d/hardware_draw.h"

#include "platform/d3d/surface.h"
#include "platform/frame_stats.h"

namespace platform::d3d {

std::unique_ptr<HardwareDraw> HardwareDraw::Create(std::string* error) {
  std::unique_ptr<gl::Renderer> renderer = gl::Renderer::Create(error);
  if (renderer == nullptr) return nullptr;
  return std::unique_ptr<HardwareDraw>(new HardwareDraw(std::move(renderer)));
}

HardwareDraw::HardwareDraw(std::unique_ptr<gl::Renderer> r) : renderer(std::move(r)) {
  SetDeviceWorkSource(this, [this] {
    const gl::Figures& f = renderer->GetFigures();
    return DeviceWork{f.drawCalls, f.stateChanges, f.bytesUploaded, f.bytesRead};
  });
}

HardwareDraw::~HardwareDraw() {
  // Whatever only the GPU holds comes home first, so nothing drawn is lost with the device.
  for (auto& [surface, unused] : adopted) {
    (void)unused;
    surface->MakeSafeForCpu();
    surface->SetBackend(nullptr);
  }
  EndDeviceWorkSource(this);
}

void HardwareDraw::Adopt(Surface& surface) {
  if (surface.GetBackend() == this) return;
  // A surface another backend holds is handed over with its pixels in memory.
  surface.MakeSafeForCpu();
  surface.SetBackend(this);
  adopted[&surface] = true;
}

HardwareDraw::Copy& HardwareDraw::Prepare(Surface& target, bool colorReplaced, bool depthReplaced) {
  Adopt(target);
  Copy& copy = copies[&target];
  const raster::Target memory = target.RenderTarget();
  Surface* depth = target.AttachedDepth();
  if (depth != copy.depth) {
    if (copy.depth != nullptr) depthOwners.erase(copy.depth);
    copy.depth = depth;
    copy.depthVersion = 0;
    if (depth != nullptr) {
      Adopt(*depth);
      depthOwners[depth] = &target;
    }
  }
  const bool sendColor = copy.colorVersion != target.ContentVersion() && !colorReplaced;
  const bool sendDepth =
      depth != nullptr && copy.depthVersion != depth->ContentVersion() && !depthReplaced;
  if (sendColor || sendDepth) renderer->Upload(&target, memory, sendColor, sendDepth);
  copy.colorVersion = target.ContentVersion();
  if (depth != nullptr) copy.depthVersion = depth->ContentVersion();
  return copy;
}

void HardwareDraw::Drawn(Surface& target, Copy& copy) {
  (void)copy;
  target.MarkBackendNewer();
  if (Surface* depth = target.AttachedDepth()) depth->MarkBackendNewer();
}

void HardwareDraw::Draw(Surface& target, const DrawState& state,
                        Surface* const textures[kTextureStageCount], D3DPRIMITIVETYPE type,
                        const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                        int indexCount) {
  Copy& copy = Prepare(target, false, false);
  gl::TextureSource sources[kTextureStageCount];
  raster::Texture views[kTextureStageCount];
  DrawState withTextures = state;
  for (int s = 0; s < kTextureStageCount; ++s) {
    withTextures.textures[s] = nullptr;
    if (textures[s] == nullptr) continue;
    Adopt(*textures[s]);
    views[s] = textures[s]->TextureView();
    withTextures.textures[s] = &views[s];
    sources[s] = {textures[s], textures[s]->ContentVersion()};
  }
  // The GPU copy is drawn, not the memory: a target without memory is resolved against a stand-in.
  static uint8_t placeholder[4];
  raster::Target probe = target.RenderTarget();
  if (probe.color == nullptr) probe.color = placeholder;
  raster::DrawSpec spec;
  if (ResolveDraw(probe, withTextures, spec)) {
    renderer->Draw(&target, target.RenderTarget(), spec, sources, PrimitiveOf(type), vertices,
                   vertexCount, indices, indexCount);
  }
  Drawn(target, copy);
}

void HardwareDraw::Clear(Surface& target, int x1, int y1, int x2, int y2, bool clearColor,
                         uint32_t color, bool clearDepth, float z) {
  const bool whole = x1 <= 0 && y1 <= 0 && x2 >= target.Width() && y2 >= target.Height();
  Copy& copy = Prepare(target, whole && clearColor, whole && clearDepth);
  renderer->Clear(&target, target.RenderTarget(), x1, y1, x2, y2, clearColor, color, clearDepth, z);
  Drawn(target, copy);
}

void HardwareDraw::MakeSafeForCpu(Surface* surface) {
  if (surface != nullptr && surface->TakeBackendNewer()) Pull(*surface);
}

void HardwareDraw::Pull(Surface& surface) {
  if (auto it = copies.find(&surface); it != copies.end()) {
    renderer->Download(&surface, surface.RenderTarget(), true, false);
    return;
  }
  if (auto it = depthOwners.find(&surface); it != depthOwners.end()) {
    Surface* target = it->second;
    renderer->Download(target, target->RenderTarget(), false, true);
  }
}

void HardwareDraw::Forget(Surface& surface) {
  adopted.erase(&surface);
  if (auto it = copies.find(&surface); it != copies.end()) {
    if (it->second.depth != nullptr) depthOwners.erase(it->second.depth);
    copies.erase(it);
  }
  if (auto it = depthOwners.find(&surface); it != depthOwners.end()) {
    // The target's copy no longer has this depth buffer behind it.
    if (auto owner = copies.find(it->second); owner != copies.end()) owner->second.depth = nullptr;
    depthOwners.erase(it);
  }
  renderer->Forget(&surface);
}

}  // namespace platform::d3d
