// The page's canvas, for what shows pictures there besides the windows: a headless run of the
// page (?frame=N) shows each frame it presents.
#pragma once

#include <cstdint>

namespace platform::web {

// Shows width x height pixels, RGBA, rows top first; the page copies them before this returns.
void ShowPictureInPage(const uint8_t* rgba, int width, int height);

// Shows a frame of 16-bit (5-6-5) or 32-bit (X8R8G8B8) pixels.
void ShowFrameInPage(const void* pixels, int pitch, int width, int height, int bitsPerPixel);

// The pixel conversions the page's pictures go through.
void ArgbToRgba(const uint8_t* from, int pitch, int width, int height, uint8_t* to);
void Rgb565ToRgba(const uint8_t* from, int pitch, int width, int height, uint8_t* to);

}  // namespace platform::web
