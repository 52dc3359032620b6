// Converts a shown frame (5-6-5 or X8R8G8B8, any pitch) into packed 8-bit RGB rows, the layout
// both the PNG writer and the video encoder take.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d/display.h"

namespace platform::capture {

// An 8-bit RGB picture, rows top first, no padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes
};

// False (and `out` untouched) for a frame of another depth, a null pixel pointer or a pitch too
// small for its width.
bool FrameToRgb(const display::Frame& frame, RgbImage& out);

}  // namespace platform::capture
