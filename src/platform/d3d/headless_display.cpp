/*
 * Stands in for a screen: offers a fixed list of modes and drops the frames it is given.
 */
#include "platform/d3d/sdl_display.h"

namespace platform::d3d {

std::vector<display::ModeInfo> HeadlessDisplay::Modes() {
  std::vector<display::ModeInfo> modes;
  std::vector<std::pair<uint32_t, uint32_t>> sizes = {{640, 480}, {800, 600}, {1024, 768}};
  sizes.insert(sizes.end(), std::begin(kWideSizes), std::end(kWideSizes));
  for (const auto& [width, height] : sizes) {
    // Each size is listed twice, so 640x480 gives a 16-bit and then a 32-bit mode.
    for (uint32_t bits : {16u, 32u}) modes.push_back({width, height, bits, 60});
  }
  return modes;
}

void HeadlessDisplay::Present(HWND window, const display::Frame& frame, bool fullScreen) {
  // Nothing is shown; the frame observers still see every frame.
  (void)window;
  (void)frame;
  (void)fullScreen;
}

}  // namespace platform::d3d
