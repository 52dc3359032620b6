// What the hardware device does with finished pictures without taking them off the GPU: shows a
// target's colour in the window (scaled with its aspect kept, the bars black) and stretches one
// target's rectangle over another's (the copy of the shown frame that zooms and trails start
// from), with the same nearest-neighbour mapping as the software device's copy.
#pragma once

#include <memory>
#include <string>

#include "platform/gl/renderer.h"

namespace gl {

// A rectangle of pixels, right and bottom exclusive, rows counted from the top.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

class Presenter {
 public:
  // Null when its programs cannot be made; error says why. Draws through the renderer's context.
  static std::unique_ptr<Presenter> Create(Renderer& renderer, std::string* error);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Draws the rectangle source of the target's GPU copy into the window's framebuffer of
  // outputWidth x outputHeight at placed (linear filtering), everything else black. The caller
  // swaps the window's buffers afterwards.
  void Show(const void* key, const raster::Target& target, const PixelRect& source, int outputWidth,
            int outputHeight, const PixelRect& placed);
  // Stretches source of one target's GPU copy over dest of another's (which may reach past its
  // edges: only what lies inside is drawn, the mapping stays that of the whole of dest). The
  // targets must differ and share a format.
  void Stretch(const void* destKey, const raster::Target& destTarget, const PixelRect& dest,
               const void* sourceKey, const raster::Target& sourceTarget, const PixelRect& source);

  struct Programs;

 private:
  Presenter(Renderer& renderer, std::unique_ptr<Programs> programs);
  Renderer& renderer;
  std::unique_ptr<Programs> programs;
};

}  // namespace gl
