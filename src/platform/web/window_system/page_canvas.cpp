/*
 * Turns 16-bit or 32-bit frames into opaque RGBA and hands them to the page's canvas. A frame is
 * converted into a temporary buffer, which lives until the page has taken its copy. Empty frames
 * and frames of another depth are dropped silently.
 */
#include "page_canvas.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <cstddef>
#include <vector>

namespace platform::web {

void ShowPictureInPage(const uint8_t* rgba, int width, int height) {
  // slice copies the pixels out of the program's memory, so the caller may reuse or free its
  // buffer once this blocking call returns.
  MAIN_THREAD_EM_ASM({ Module.zorvakPage.show(HEAPU8.slice($0, $0 + $1 * $2 * 4), $1, $2); }, rgba,
                     width, height);
}

void ShowFrameInPage(const void* pixels, int pitch, int width, int height, int bitsPerPixel) {
  if (pixels == nullptr || width <= 0 || height <= 0) return;
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  const auto* bytes = static_cast<const uint8_t*>(pixels);
  if (bitsPerPixel == 16) {
    Rgb565ToRgba(bytes, pitch, width, height, rgba.data());
  } else if (bitsPerPixel == 32) {
    ArgbToRgba(bytes, pitch, width, height, rgba.data());
  } else {
    return;
  }
  ShowPictureInPage(rgba.data(), width, height);
}

void ArgbToRgba(const uint8_t* from, int pitch, int width, int height, uint8_t* to) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = from + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x, to += 4) {
      to[0] = row[x * 4 + 2];
      to[1] = row[x * 4 + 1];
      to[2] = row[x * 4 + 0];
      to[3] = 255;
    }
  }
}

void Rgb565ToRgba(const uint8_t* from, int pitch, int width, int height, uint8_t* to) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = from + static_cast<ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x, to += 4) {
      const unsigned p =
          static_cast<unsigned>(row[x * 2]) | (static_cast<unsigned>(row[x * 2 + 1]) << 8);
      const unsigned r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      // Repeating the top bits at the bottom spreads 0..31 over 0..255: 31 gives 248 | 7 = 255,
      // and 16 gives 128 | 4 = 132.
      to[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
      to[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
      to[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
      to[3] = 255;
    }
  }
}

}  // namespace platform::web
