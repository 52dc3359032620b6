#include "platform/win32/sdl_video.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/display_loss.h"
#include "platform/win32/resources.h"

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
      EndWhenTheDisplayGoes();
    }
  }
  if (wakeEventType.load() == 0) {
    const uint32_t type = SDL_RegisterEvents(1);
    if (type != static_cast<uint32_t>(-1)) wakeEventType = type;
  }
  return true;
}

void ApplyApplicationIcon(SDL_Window* window) {
  const IconResource* icon = FindApplicationIcon();
  if (window == nullptr || icon == nullptr) return;
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon->rgba), icon->width,
                                         icon->height, 32, icon->width * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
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

namespace platform::win32 {

bool OpenWindowSystem() {
  if (!detail::EnsureVideo()) return false;
  // Where no display answers, SDL falls back to a driver that shows nothing; only a driver the
  // environment asks for by name (the tests' dummy one) is taken as meant.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool showsNothing = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                  std::strcmp(driver, "dummy") == 0);
  if (showsNothing && (asked == nullptr || *asked == '\0')) {
    std::fprintf(stderr, "zorvak: no display answered (SDL fell back to its %s driver)\n", driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

}  // namespace platform::win32
