// The software device's drawing: the device's draws and clears queued on the rasterizer's workers,
// straight into the surfaces' memory. Making a surface safe for the CPU waits for the queued work.
#pragma once

#include <unordered_set>

#include "platform/d3d/backend.h"

namespace platform::d3d {

class SoftwareDraw final : public Backend {
 public:
  SoftwareDraw() = default;
  ~SoftwareDraw() override;
  SoftwareDraw(const SoftwareDraw&) = delete;
  SoftwareDraw& operator=(const SoftwareDraw&) = delete;

  void Draw(Surface& target, const DrawState& state, Surface* const textures[kTextureStageCount],
            D3DPRIMITIVETYPE type, const raster::Vertex* vertices, int vertexCount,
            const uint16_t* indices, int indexCount) override;
  void Clear(Surface& target, int x1, int y1, int x2, int y2, bool clearColor, uint32_t color,
             bool clearDepth, float z) override;
  void MakeSafeForCpu(Surface* surface) override;
  void Submit() override;
  bool SubmitForFlip(Surface& front) override;
  void Forget(Surface& surface) override;

 private:
  void Adopt(Surface& surface);
  void AdoptTarget(Surface& target);

  std::unordered_set<Surface*> adopted;  // every surface that has us as its backend
};

}  // namespace platform::d3d
