#include <algorithm>
#include <cstring>

#include "platform/raster/pixel.h"

namespace raster {

void Clear(const Target& target, int x1, int y1, int x2, int y2, bool clearColor, uint32_t color,
           bool clearDepth, float z) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, target.width);
  y2 = std::min(y2, target.height);
  if (x1 >= x2 || y1 >= y2) return;
  Finish();  // queued draws come first
  const bool wide = target.format == PixelFormat::X8R8G8B8;
  const uint16_t narrow = Pack565(Unpack(color), NoDither().t[0][0]);
  if (clearColor && target.color) {
    for (int y = y1; y < y2; ++y) {
      uint8_t* row = target.color + static_cast<ptrdiff_t>(y) * target.colorPitch;
      if (wide) {
        std::fill_n(reinterpret_cast<uint32_t*>(row) + x1, x2 - x1, color);
      } else {
        std::fill_n(reinterpret_cast<uint16_t*>(row) + x1, x2 - x1, narrow);
      }
    }
  }
  if (clearDepth && target.depth) {
    for (int y = y1; y < y2; ++y)
      std::fill_n(target.depth + static_cast<ptrdiff_t>(y) * target.depthPitch + x1, x2 - x1, z);
  }
}

// Each destination pixel takes the source pixel under its centre mapped into the source rectangle:
// source = srcX1 + floor((i + 0.5) * srcWidth / destWidth), computed exactly in integers.
void StretchCopy(uint8_t* dest, int destPitch, int destX1, int destY1, int destX2, int destY2,
                 const uint8_t* source, int sourcePitch, int srcX1, int srcY1, int srcX2, int srcY2,
                 int bytesPerPixel) {
  const int64_t dw = destX2 - destX1, dh = destY2 - destY1;
  const int64_t sw = srcX2 - srcX1, sh = srcY2 - srcY1;
  if (!dest || !source || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
  if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return;
  Finish();  // either surface may be a target of queued draws
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  for (int64_t j = 0; j < dh; ++j) {
    const int64_t sy = srcY1 + (2 * j + 1) * sh / (2 * dh);
    const uint8_t* srcRow = source + sy * sourcePitch;
    uint8_t* destRow = dest + (destY1 + j) * destPitch + destX1 * static_cast<int64_t>(bpp);
    if (sw == dw) {
      std::memmove(destRow, srcRow + srcX1 * static_cast<int64_t>(bpp),
                   static_cast<size_t>(dw) * bpp);
      continue;
    }
    for (int64_t i = 0; i < dw; ++i) {
      const int64_t sx = srcX1 + (2 * i + 1) * sw / (2 * dw);
      std::memcpy(destRow + i * static_cast<int64_t>(bpp), srcRow + sx * static_cast<int64_t>(bpp),
                  bpp);
    }
  }
}

}  // namespace raster
