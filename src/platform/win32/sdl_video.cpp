#include "platform/win32/sdl_video.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform::win32::detail {
namespace {

std::atomic<uint32_t> wakeEventType{0};

}  // namespace

bool EnsureVideo() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    // Closing the last window is the window's own business (WM_CLOSE), not a request to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "zorvak: cannot start the window system: %s\n", SDL_GetError());
      return false;
    }
    // A window's own surface on X11 is shared memory the server copies from; unasked, SDL would
    // put a renderer of its own behind it (OpenGL, which without a GPU draws in software too).
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
  }
  if (wakeEventType.load() == 0) {
    const uint32_t type = SDL_RegisterEvents(1);
    if (type != static_cast<uint32_t>(-1)) wakeEventType = type;
  }
  return true;
}

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

void WakeEventLoop() {
  const uint32_t type = wakeEventType.load();
  if (type == 0 || !VideoRunning()) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

uint32_t WakeEventType() { return wakeEventType.load(); }

}  // namespace platform::win32::detail
