#include "platform/d3d/software_draw.h"

#include "platform/d3d/surface.h"

namespace platform::d3d {

SoftwareDraw::~SoftwareDraw() {
  raster::Finish();
  for (Surface* surface : adopted) surface->SetBackend(nullptr);
}

void SoftwareDraw::Adopt(Surface& surface) {
  if (surface.GetBackend() == this) return;
  // A surface another backend holds is handed over with its pixels in memory.
  surface.MakeSafeForCpu();
  surface.SetBackend(this);
  adopted.insert(&surface);
}

void SoftwareDraw::AdoptTarget(Surface& target) {
  Adopt(target);
  if (Surface* depth = target.AttachedDepth()) Adopt(*depth);
}

void SoftwareDraw::Draw(Surface& target, const DrawState& state,
                        Surface* const textures[kTextureStageCount], D3DPRIMITIVETYPE type,
                        const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                        int indexCount) {
  AdoptTarget(target);
  raster::Texture views[kTextureStageCount];
  DrawState withTextures = state;
  for (int stage = 0; stage < kTextureStageCount; ++stage) {
    withTextures.textures[stage] = nullptr;
    if (textures[stage] == nullptr) continue;
    Adopt(*textures[stage]);
    views[stage] = textures[stage]->DrawingView();
    withTextures.textures[stage] = &views[stage];
  }
  raster::DrawSpec spec;
  if (!ResolveDraw(target.RenderTarget(), withTextures, spec)) return;
  raster::Draw(spec, PrimitiveOf(type), vertices, vertexCount, indices, indexCount);
}

void SoftwareDraw::Clear(Surface& target, int x1, int y1, int x2, int y2, bool clearColor,
                         uint32_t color, bool clearDepth, float z) {
  AdoptTarget(target);
  raster::Clear(target.RenderTarget(), x1, y1, x2, y2, clearColor, color, clearDepth, z);
}

// The workers draw in the order the calls came, into any of the surfaces: one wait covers them.
void SoftwareDraw::MakeSafeForCpu(Surface* surface) {
  (void)surface;
  raster::Finish();
}

void SoftwareDraw::Submit() { raster::Submit(); }

bool SoftwareDraw::SubmitForFlip(Surface& front) {
  Adopt(front);
  raster::Submit();
  return true;
}

void SoftwareDraw::Forget(Surface& surface) {
  raster::Finish();  // queued draws may still name these pixels
  adopted.erase(&surface);
}

}  // namespace platform::d3d
