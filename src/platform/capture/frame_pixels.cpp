/*
 * Checks that a shown frame is readable, then walks it row by row through its pitch and appends
 * red, green and blue bytes to a tightly packed image.
 */
#include "platform/capture/frame_pixels.h"

#include <cstring>

namespace platform::capture {
namespace {

// Full-range expansion: 31 -> 255, 63 -> 255, as the device reads a 5-6-5 target back.
inline uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
// The top bits are repeated at the bottom, so 0 stays 0 and 63 reaches 255; a middle value of 32
// gives 128 | 2 = 130.
inline uint8_t Expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

bool FrameToRgb(const display::Frame& frame, RgbImage& out) {
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return false;
  if (frame.bitsPerPixel != 16 && frame.bitsPerPixel != 32) return false;
  const int bytes = frame.bitsPerPixel / 8;
  // A negative pitch fails here too, so rows are only ever walked forwards.
  if (frame.pitch < frame.width * bytes) return false;
  out.width = frame.width;
  out.height = frame.height;
  out.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
  const auto* base = static_cast<const uint8_t*>(frame.pixels);
  uint8_t* dst = out.rgb.data();
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* row = base + static_cast<ptrdiff_t>(y) * frame.pitch;
    if (bytes == 2) {
      for (int x = 0; x < frame.width; ++x) {
        uint16_t p;
        // Copying the two bytes avoids an unaligned 16-bit read when the row address is odd.
        std::memcpy(&p, row + 2 * x, 2);
        *dst++ = Expand5(p >> 11);
        *dst++ = Expand6((p >> 5) & 0x3F);
        *dst++ = Expand5(p & 0x1F);
      }
    } else {
      for (int x = 0; x < frame.width; ++x) {
        const uint8_t* p = row + 4 * x;  // little-endian X8R8G8B8: B, G, R, X
        *dst++ = p[2];
        *dst++ = p[1];
        *dst++ = p[0];
      }
    }
  }
  return true;
}

}  // namespace platform::capture
