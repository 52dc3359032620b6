#include "platform/d3d/sdl_display.h"

namespace platform::d3d {

std::vector<display::ModeInfo> HeadlessDisplay::Modes() {
  std::vector<display::ModeInfo> modes;
  for (auto [width, height] :
       {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}, {1920u, 1080u}}) {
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
