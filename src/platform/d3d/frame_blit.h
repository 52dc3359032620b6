// A finished frame copied into a 32-bit window buffer (X8R8G8B8, as SDL's window surface is on
// X11), scaled with linear filtering to the largest rectangle that keeps its aspect, centred, the
// rest black. The rows are shared out among the rasterizer's workers.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/d3d/display.h"

namespace platform::d3d {

struct BlitTarget {
  void* pixels;
  int pitch;  // bytes
  int width;
  int height;
  uint32_t alpha;  // or-ed into every pixel written (0xFF000000 for a format with alpha)
};

// Where the frame lands is FitKeepingAspect's rectangle. Returns false (and writes nothing) for a
// frame of another depth than 16 or 32 bits or an empty target.
bool BlitKeepingAspect(const display::Frame& frame, const BlitTarget& target);

}  // namespace platform::d3d
