// PNG files of 8-bit RGB pictures through libpng: the recorder's frames and the replayer's output.
#pragma once

#include <string>

#include "platform/capture/frame_pixels.h"

namespace platform::capture {

// Writes the picture with fast compression (a recording writes one per frame). Returns an error
// text, empty on success; a file that could not be finished is removed.
std::string WritePng(const std::string& path, const RgbImage& image);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped) back; for tests and tools.
std::string ReadPng(const std::string& path, RgbImage& image);

}  // namespace platform::capture
