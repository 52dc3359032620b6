// The hardware device's drawing: the device's draws and clears go to the OpenGL renderer, which
// keeps each target's pixels (and its depth buffer) on the GPU between calls. The surfaces' memory
// is brought back only when something reads it here (a lock, a trace, a recording; without the
// window's own context also a flip and a copy), and sent again only when it was written here since.
// With the window's own context, flips, copies of the shown frame and presents stay on the GPU.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3d/backend.h"
#include "platform/d3d/display.h"
#include "platform/gl/presenter.h"
#include "platform/gl/renderer.h"

namespace platform::d3d {

class HardwareDraw final : public Backend {
 public:
  // Null when no OpenGL 3.3 context can be had; error says why.
  static std::unique_ptr<HardwareDraw> Create(std::string* error);
  ~HardwareDraw() override;

  void Draw(Surface& target, const DrawState& state, Surface* const textures[kTextureStageCount],
            D3DPRIMITIVETYPE type, const raster::Vertex* vertices, int vertexCount,
            const uint16_t* indices, int indexCount) override;
  void Clear(Surface& target, int x1, int y1, int x2, int y2, bool clearColor, uint32_t color,
             bool clearDepth, float z) override;
  // The GPU draws in order and is read lazily: only a surface whose GPU copy is newer is fetched.
  void MakeSafeForCpu(Surface* surface) override;
  void Forget(Surface& surface) override;
  bool FlipAndShow(Surface& front, Surface& back, HWND window, bool fullScreen) override;
  bool Stretch(Surface& dest, const RECT& destRect, Surface& source,
               const RECT& sourceRect) override;
  bool Show(Surface& shown, const RECT& rect, HWND window, bool fullScreen) override;

  gl::Figures& Figures() { return renderer->GetFigures(); }

 private:
  HardwareDraw(std::unique_ptr<gl::Renderer> renderer, std::unique_ptr<gl::Presenter> presenter);

  // What the GPU copy of a target holds: the memory versions it was last made equal to.
  struct Copy {
    uint64_t colorVersion = 0;
    uint64_t depthVersion = 0;
    Surface* depth = nullptr;  // the depth surface attached when the copy was last used
  };
  // Brings the GPU copy up to date before a call; a part it is about to overwrite completely is
  // not sent.
  Copy& Prepare(Surface& target, bool colorReplaced, bool depthReplaced);
  void Adopt(Surface& surface);
  void Pull(Surface& surface);
  void Drawn(Surface& target, Copy& copy);

  // Whether frames go to the window from the GPU: the display has this process's context.
  bool ShowsInWindow(HWND window) const;
  // Shows a frame of pixels in the window through a target of our own.
  void UploadAndShow(const display::Frame& frame, int outputWidth, int outputHeight);

  std::unique_ptr<gl::Renderer> renderer;
  std::unique_ptr<gl::Presenter> presenter;
  std::vector<uint8_t> uploadScratch;                  // a frame of pixels on its way to the window
  std::unordered_map<Surface*, Copy> copies;           // targets
  std::unordered_map<Surface*, Surface*> depthOwners;  // depth surface -> its target
  std::unordered_map<Surface*, bool> adopted;          // every surface that has us as its mirror
};

}  // namespace platform::d3d
