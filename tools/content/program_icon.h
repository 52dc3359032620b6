#pragma once

#include <string>

#include "content/image.h"

namespace content {

// The program's icon for desktops and the window: the logo's gold "Z" on its night-blue ground,
// a rounded square `size` pixels wide with transparent corners.
Image DrawProgramIcon(int size);

// Writes an image as an 8-bit RGBA PNG; returns false when the file cannot be written.
bool WritePng(const std::string& path, const Image& image);

}  // namespace content
