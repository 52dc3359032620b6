// The browser's window system: windows are pictures, the canvas shows the one shown last, and the
// page's keyboard and mouse arrive as events. html5.h calls the input callbacks on the page's own
// thread; they only queue events, which the program's thread takes in SDL_PollEvent. Pictures go
// to the page through page.js (Module.zorvakPage), synchronously, so the pixels are not changed
// while the page copies them.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SDL.h"
#include "page_canvas.h"
#ifndef __EMSCRIPTEN_PTHREADS__
#include "platform/web/waits/waits.h"
#endif

struct SDL_Texture {
  // Chooses the conversion in SDL_UpdateTexture; the pixels kept here are RGBA whatever the
  // format.
  Uint32 format = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // what the page shows: bytes R, G, B, A
};

struct SDL_Renderer {
  SDL_Window* window = nullptr;
  // Not owned: the texture created or copied last, which SDL_RenderPresent shows. Destroying the
  // renderer leaves it alone.
  SDL_Texture* shown = nullptr;
};

struct SDL_Window {
  Uint32 id = 0;
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
  // SDL_WINDOW_HIDDEN is never stored here: SDL_GetWindowFlags derives it from a missing
  // SDL_WINDOW_SHOWN.
  Uint32 flags = 0;
  // Its pixels pointer leads into surfacePixels, so the two must be replaced together, as
  // SDL_GetWindowSurface does.
  std::unique_ptr<SDL_Surface> surface;
  std::vector<uint8_t> surfacePixels;
  std::vector<uint8_t> lastPicture;  // RGBA of what it showed last, shown again when it comes up
  int pictureWidth = 0, pictureHeight = 0;
  SDL_Renderer* renderer = nullptr;
};

namespace {

constexpr const char* kCanvas = "#canvas";

struct WindowSystem {
  std::mutex mutex;  // events and the window list; taken briefly by the page's thread too
  std::deque<SDL_Event> events;
  std::map<Uint32, SDL_Window*> windows;
  std::vector<Uint32> order;  // shown windows, front last
  // Starts at 1 because 0 stands for "no window" in events and in FrontWindowLocked.
  Uint32 nextId = 1;
  Uint32 nextEventType = SDL_USEREVENT;
  Uint32 initialised = 0;
  std::string error;
  bool callbacksSet = false;
};

WindowSystem& System() {
  static WindowSystem* system = new WindowSystem;  // lives for the process, used by callbacks
  return *system;
}

// The Locked functions expect the caller to hold the mutex. It is not recursive, so they must not
// take it again.
Uint32 FrontWindowLocked(WindowSystem& s) { return s.order.empty() ? 0 : s.order.back(); }

void PushLocked(WindowSystem& s, const SDL_Event& event) {
  constexpr size_t kMostEvents = 4096;  // a program that stopped reading loses the oldest
  // With 4096 events held, the oldest goes and the new one comes in, so the queue stays at 4096
  // and recent input survives.
  if (s.events.size() >= kMostEvents) s.events.pop_front();
  s.events.push_back(event);
}

void PushWindowEvent(WindowSystem& s, Uint32 id, Uint8 what) {
  SDL_Event event{};
  event.window.type = SDL_WINDOWEVENT;
  event.window.windowID = id;
  event.window.event = what;
  PushLocked(s, event);
}

// The key code of a KeyboardEvent.key value: characters as themselves, named keys by position.
SDL_Keycode KeycodeOf(const EmscriptenKeyboardEvent& key) {
  const std::string name = key.key;
  if (name.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(name[0]);
    // Shift does not change the key code: "A" and "a" both give 'a'. The text event made in OnKey
    // keeps the capital.
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  }
  struct Named {
    const char* name;
    SDL_Keycode code;
  };
  static const Named kNamed[] = {
      {"Escape", SDLK_ESCAPE},  {"Enter", SDLK_RETURN},      {"Backspace", SDLK_BACKSPACE},
      {"Tab", SDLK_TAB},        {"Home", SDLK_HOME},         {"End", SDLK_END},
      {"PageUp", SDLK_PAGEUP},  {"PageDown", SDLK_PAGEDOWN}, {"ArrowRight", SDLK_RIGHT},
      {"ArrowLeft", SDLK_LEFT}, {"ArrowDown", SDLK_DOWN},    {"ArrowUp", SDLK_UP},
      {"Delete", 127},
  };
  for (const Named& named : kNamed) {
    if (name == named.name) {
      // The page calls both Enter keys "Enter"; only the location tells the one on the number pad
      // apart.
      if (named.code == SDLK_RETURN && key.location == DOM_KEY_LOCATION_NUMPAD)
        return SDLK_KP_ENTER;
      return named.code;
    }
  }
  if (name.size() >= 2 && name[0] == 'F' && name.size() <= 3) {
    const int number = std::atoi(name.c_str() + 1);
    // F1 to F12 lie in a row from position 58: F1 gives 57 + 1 = 58 and F11 gives 68, matching
    // SDLK_F1 and SDLK_F11. A plain "F" has length 1 and was already taken as a character.
    if (number >= 1 && number <= 12) return kSdlPositional | (57 + number);
  }
  // Reached by modifier keys pressed alone and by characters outside ASCII, whose UTF-8 form is
  // longer than one byte. OnKey takes 0 as "not ours".
  return 0;
}

Uint16 ModifiersOf(const EmscriptenKeyboardEvent& key) {
  return static_cast<Uint16>((key.shiftKey ? KMOD_SHIFT : 0) | (key.ctrlKey ? KMOD_CTRL : 0) |
                             (key.altKey ? KMOD_ALT : 0));
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* key, void*) {
  const SDL_Keycode code = KeycodeOf(*key);
  // Keys without a code queue nothing, and EM_FALSE leaves them to the page.
  if (code == 0) return EM_FALSE;
  WindowSystem& s = System();
  std::lock_guard lock(s.mutex);
  SDL_Event event{};
  event.key.type = type == EMSCRIPTEN_EVENT_KEYDOWN ? SDL_KEYDOWN : SDL_KEYUP;
  // 0 when no window is shown; the event is queued all the same.
  event.key.windowID = FrontWindowLocked(s);
  event.key.state = type == EMSCRIPTEN_EVENT_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = key->repeat ? 1 : 0;
  event.key.keysym.sym = code;
  event.key.keysym.mod = ModifiersOf(*key);
  PushLocked(s, event);
  // Typed characters also arrive as text, as the dialog's edit fields expect.
  const std::string name = key->key;
  // Held Ctrl or Alt makes the key a command, so Ctrl+C sends a key event but no text. Repeated
  // keydowns do send text again.
  if (type == EMSCRIPTEN_EVENT_KEYDOWN && name.size() == 1 && !key->ctrlKey && !key->altKey) {
    SDL_Event text{};
    text.text.type = SDL_TEXTINPUT;
    text.text.windowID = event.key.windowID;
    // The event was zeroed, so the byte after this character already ends the string.
    text.text.text[0] = name[0];
    PushLocked(s, text);
  }
  // The page itself must not scroll or open its help on the demo's keys.
  return EM_TRUE;
}

// Mouse positions in the canvas's own pixels, which are the front window's.
void CanvasPosition(const EmscriptenMouseEvent& mouse, Sint32* x, Sint32* y) {
  double cssWidth = 0, cssHeight = 0;
  int width = 0, height = 0;
  // The page may scale the canvas, so its size on the page and its size in pixels differ. With 640
  // pixels shown 1280 wide, targetX 300 becomes 300 * 640 / 1280 = 150. A canvas with no size on
  // the page gives 0 instead of a division by zero.
  emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
  emscripten_get_canvas_element_size(kCanvas, &width, &height);
  *x = cssWidth > 0 ? static_cast<Sint32>(mouse.targetX * width / cssWidth) : 0;
  *y = cssHeight > 0 ? static_cast<Sint32>(mouse.targetY * height / cssHeight) : 0;
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* mouse, void*) {
  WindowSystem& s = System();
  std::lock_guard lock(s.mutex);
  SDL_Event event{};
  Sint32 x = 0, y = 0;
  CanvasPosition(*mouse, &x, &y);
  if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.windowID = FrontWindowLocked(s);
    // Bit 0 of the page's buttons is the left one; the other buttons are not reported during
    // motion.
    event.motion.state = (mouse->buttons & 1) != 0 ? SDL_BUTTON_LMASK : 0;
    event.motion.x = x;
    event.motion.y = y;
  } else {
    event.button.type =
        type == EMSCRIPTEN_EVENT_MOUSEDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = FrontWindowLocked(s);
    event.button.button = static_cast<Uint8>(mouse->button + 1);  // the page counts from 0
    event.button.state = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
  }
  PushLocked(s, event);
  return EM_TRUE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* wheel, void*) {
  WindowSystem& s = System();
  std::lock_guard lock(s.mutex);
  // Only the sign of the vertical delta is used below, so each callback counts as one step however
  // far the wheel moved. Sideways movement leaves y at 0.
  SDL_Event event{};
  event.wheel.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = FrontWindowLocked(s);
  // The page scrolls down with positive deltas; a wheel turned away from the viewer is positive.
  event.wheel.y = wheel->deltaY < 0 ? 1 : wheel->deltaY > 0 ? -1 : 0;
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  PushLocked(s, event);
  return EM_TRUE;
}

void SetCallbacks(WindowSystem& s) {
  // SDL_InitSubSystem may ask for video repeatedly; the handlers are registered once and stay for
  // the life of the process.
  if (s.callbacksSet) return;
  s.callbacksSet = true;
  const pthread_t page = EM_CALLBACK_THREAD_CONTEXT_MAIN_BROWSER_THREAD;
  const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
  // Keys are taken from the whole window, so the canvas needs no focus. The mouse is taken from
  // the canvas alone, which makes its positions relative to the canvas.
  emscripten_set_keydown_callback_on_thread(window, nullptr, EM_TRUE, OnKey, page);
  emscripten_set_keyup_callback_on_thread(window, nullptr, EM_TRUE, OnKey, page);
  emscripten_set_mousedown_callback_on_thread(kCanvas, nullptr, EM_TRUE, OnMouse, page);
  emscripten_set_mouseup_callback_on_thread(kCanvas, nullptr, EM_TRUE, OnMouse, page);
  emscripten_set_mousemove_callback_on_thread(kCanvas, nullptr, EM_TRUE, OnMouse, page);
  emscripten_set_wheel_callback_on_thread(kCanvas, nullptr, EM_TRUE, OnWheel, page);
}

// The canvas shows the front window's last picture (a window that came to the front shows again
// what it drew last).
void ShowFront(WindowSystem& s) {
  SDL_Window* front = nullptr;
  {
    // The lock ends before the picture is sent. With threads, sending waits for the page's thread,
    // which may itself be waiting for this mutex in an input callback; holding it would then block
    // both.
    std::lock_guard lock(s.mutex);
    const Uint32 id = FrontWindowLocked(s);
    auto found = s.windows.find(id);
    if (found != s.windows.end()) front = found->second;
  }
  // A window that has drawn nothing yet, or having no window at all, leaves the canvas as it was.
  if (front != nullptr && !front->lastPicture.empty()) {
    platform::web::ShowPictureInPage(front->lastPicture.data(), front->pictureWidth,
                                     front->pictureHeight);
  }
}

bool IsFront(WindowSystem& s, const SDL_Window* window) {
  std::lock_guard lock(s.mutex);
  return FrontWindowLocked(s) == window->id;
}

void Show(SDL_Window* window, const uint8_t* rgba, int width, int height) {
  // The copy is kept even when the window is not in front, so ShowFront can bring the picture up
  // later without the program drawing again. rgba must not point into lastPicture itself.
  window->lastPicture.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
  window->pictureWidth = width;
  window->pictureHeight = height;
  if (IsFront(System(), window)) platform::web::ShowPictureInPage(rgba, width, height);
}

// Frames wait for the page's next paint unless the page was asked not to (ZORVAK_VSYNC=off), so
// the demo draws no frame that nobody could see.
void WaitForPaint() {
  // The environment is read at the first frame only; later changes to the variable have no effect.
  static const bool paced = [] {
    const char* vsync = std::getenv("ZORVAK_VSYNC");
    return vsync == nullptr || std::string(vsync) != "off";
  }();
#ifndef __EMSCRIPTEN_PTHREADS__
  // Without threads the program runs on the page's thread: each frame hands it back, until the
  // next paint, or for a moment where frames are not paced.
  if (paced) {
    ZorvakWaitForPaint(100);
  } else {
    ZorvakYield();
  }
#else
  if (!paced) return;
  static int lastPaint = -1;
  for (int tries = 0; tries < 100; ++tries) {  // a page in the background paints rarely: 100 ms
    // The page counts its paints. If one has happened since the last frame, the count already
    // differs and the frame goes out without sleeping, so a slow frame is not delayed further.
    const int paint = MAIN_THREAD_EM_ASM_INT({ return Module.zorvakPage.paints; });
    if (paint != lastPaint) {
      lastPaint = paint;
      return;
    }
    // After 100 tries without a paint the loop ends and the frame is shown anyway, so a background
    // page slows the program but does not stop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
#endif
}

}  // namespace

int SDL_InitSubSystem(Uint32 flags) {
  WindowSystem& s = System();
  // Input handlers come with video only; starting audio alone listens to nothing.
  if ((flags & SDL_INIT_VIDEO) != 0) SetCallbacks(s);
  s.initialised |= flags;
  return 0;
}

// Clears the bits but leaves the input handlers in place, so events go on being queued.
void SDL_QuitSubSystem(Uint32 flags) { System().initialised &= ~flags; }
Uint32 SDL_WasInit(Uint32 flags) { return System().initialised & flags; }
// Hints are accepted and ignored; callers see success.
SDL_bool SDL_SetHint(const char*, const char*) { return SDL_TRUE; }
// The pointer leads into the shared string, so the next recorded error may invalidate it. Success
// does not clear an older message.
const char* SDL_GetError() { return System().error.c_str(); }

size_t SDL_strlcpy(char* to, const char* from, size_t size) {
  const size_t length = std::strlen(from);
  if (size > 0) {
    // One byte is kept for the terminator: "hello" into size 4 stores "hel". The outer test keeps
    // size - 1 from wrapping around at 0.
    const size_t copied = std::min(length, size - 1);
    std::memcpy(to, from, copied);
    to[copied] = '\0';
  }
  // The full source length, not the copied one: a result of size or more tells the caller that the
  // text was cut.
  return length;
}

Uint32 SDL_RegisterEvents(int count) {
  WindowSystem& s = System();
  std::lock_guard lock(s.mutex);
  // Hands out consecutive blocks: a first call for 3 types gets 0x8000 to 0x8002, and the next
  // block starts at 0x8003.
  const Uint32 first = s.nextEventType;
  s.nextEventType += static_cast<Uint32>(count);
  return first;
}

int SDL_PushEvent(SDL_Event* event) {
  WindowSystem& s = System();
  std::lock_guard lock(s.mutex);
  // The event is copied, so the caller's may go out of scope. In a full queue it pushes out the
  // oldest.
  PushLocked(s, *event);
  return 1;
}

int SDL_PollEvent(SDL_Event* event) {
  WindowSystem& s = System();
  std::lock_guard lock(s.mutex);
  if (s.events.empty()) return 0;
  // A null event only asks whether something is waiting: the result is 1 and the event stays
  // queued.
  if (event != nullptr) {
    *event = s.events.front();
    s.events.pop_front();
  }
  return 1;
}

int SDL_WaitEventTimeout(SDL_Event* event, int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Polling comes before the clock is checked, so a timeout of 0 or less still takes an event
    // that is already there.
    if (SDL_PollEvent(event) != 0) return 1;
    if (std::chrono::steady_clock::now() >= until) return 0;
    // The pause matters most without threads: the sleep hands the thread back to the page, whose
    // callbacks could not queue input otherwise.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Wraps the caller's pixels without copying them, so they must outlive the surface. The depth is
// ignored because the format already carries it.
SDL_Surface* SDL_CreateRGBSurfaceWithFormatFrom(void* pixels, int width, int height, int, int pitch,
                                                Uint32 format) {
  auto* surface = new SDL_Surface{0, nullptr, width, height, pitch, pixels, {format}};
  // format points into the surface itself, so a surface copied by value would still refer to the
  // original's format.
  surface->format = &surface->ownFormat;
  return surface;
}

// Frees the description only; the pixels stay the caller's. Surfaces from SDL_GetWindowSurface
// belong to their window and must not be passed here.
void SDL_FreeSurface(SDL_Surface* surface) { delete surface; }

int SDL_BlitScaled(SDL_Surface* from, const SDL_Rect* fromRect, SDL_Surface* to, SDL_Rect* toRect) {
  if (from == nullptr || to == nullptr || SDL_BITSPERPIXEL(from->format->format) != 32 ||
      SDL_BITSPERPIXEL(to->format->format) != 32) {
    System().error = "only 32-bit surfaces are blitted";
    return -1;
  }
  const SDL_Rect source = fromRect != nullptr ? *fromRect : SDL_Rect{0, 0, from->w, from->h};
  const SDL_Rect target = toRect != nullptr ? *toRect : SDL_Rect{0, 0, to->w, to->h};
  // An empty rectangle draws nothing and counts as success; this also keeps the divisions below
  // from dividing by zero.
  if (source.w <= 0 || source.h <= 0 || target.w <= 0 || target.h <= 0) return 0;
  // Clipping moves only the loop's bounds. The source row is still measured from target.y, so a
  // target partly off the surface is cut, not shifted or squeezed.
  for (int y = std::max(target.y, 0); y < std::min(target.y + target.h, to->h); ++y) {
    // Stretching 100 rows to 200, target row 51 takes source row 51 * 100 / 200 = 25. Rows that
    // fall outside the source leave the target's pixels as they were.
    const int sy = source.y + (y - target.y) * source.h / target.h;
    if (sy < 0 || sy >= from->h) continue;
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to->pixels) + y * to->pitch);
    const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(from->pixels) +
                                                       sy * from->pitch);
    for (int x = std::max(target.x, 0); x < std::min(target.x + target.w, to->w); ++x) {
      const int sx = source.x + (x - target.x) * source.w / target.w;
      // Pixels are copied as whole 32-bit values with no conversion, so colours hold only if both
      // surfaces order their channels alike.
      if (sx >= 0 && sx < from->w) out[x] = in[sx];
    }
  }
  return 0;
}

namespace {

SDL_DisplayMode ScreenMode() {
  // Asked of the page at each call, so a changed screen is noticed. The refresh rate of 60 is
  // fixed, not measured.
  const int width = MAIN_THREAD_EM_ASM_INT({ return Module.zorvakPage.screenWidth(); });
  const int height = MAIN_THREAD_EM_ASM_INT({ return Module.zorvakPage.screenHeight(); });
  return SDL_DisplayMode{SDL_PIXELFORMAT_RGB888, width, height, 60, nullptr};
}

}  // namespace

int SDL_GetNumDisplayModes(int) { return 1; }

int SDL_GetDisplayMode(int, int index, SDL_DisplayMode* mode) {
  // The current screen is the one mode there is; other indices fail and leave *mode untouched.
  if (index != 0) return -1;
  *mode = ScreenMode();
  return 0;
}

int SDL_GetDesktopDisplayMode(int, SDL_DisplayMode* mode) {
  *mode = ScreenMode();
  return 0;
}

int SDL_GetDisplayBounds(int, SDL_Rect* rect) {
  const SDL_DisplayMode mode = ScreenMode();
  *rect = SDL_Rect{0, 0, mode.w, mode.h};
  return 0;
}

int SDL_GetDisplayUsableBounds(int display, SDL_Rect* rect) {
  return SDL_GetDisplayBounds(display, rect);
}

SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int width, int height, Uint32 flags) {
  WindowSystem& s = System();
  auto* window = new SDL_Window;
  window->title = title != nullptr ? title : "";
  // The page places the canvas, so the "undefined" and "centred" markers become 0 rather than
  // being reported back as huge coordinates.
  window->x = x == SDL_WINDOWPOS_UNDEFINED || x == SDL_WINDOWPOS_CENTERED ? 0 : x;
  window->y = y == SDL_WINDOWPOS_UNDEFINED || y == SDL_WINDOWPOS_CENTERED ? 0 : y;
  window->width = width;
  window->height = height;
  // Visibility is left out here because SDL_ShowWindow sets SDL_WINDOW_SHOWN itself, together with
  // the window's place in the order.
  window->flags = flags & ~(SDL_WINDOW_SHOWN | SDL_WINDOW_HIDDEN);
  {
    std::lock_guard lock(s.mutex);
    window->id = s.nextId++;
    s.windows[window->id] = window;
  }
  // A window is shown unless it was asked to be hidden. This must come after the block above,
  // since SDL_ShowWindow takes the same mutex.
  if ((flags & SDL_WINDOW_HIDDEN) == 0) SDL_ShowWindow(window);
  return window;
}

void SDL_DestroyWindow(SDL_Window* window) {
  if (window == nullptr) return;
  WindowSystem& s = System();
  // Goes first, while the window still exists: SDL_DestroyRenderer writes to window->renderer.
  if (window->renderer != nullptr) SDL_DestroyRenderer(window->renderer);
  {
    std::lock_guard lock(s.mutex);
    s.windows.erase(window->id);
    // The id leaves the order together with the map entry, so new input is no longer addressed to
    // this window.
    s.order.erase(std::remove(s.order.begin(), s.order.end(), window->id), s.order.end());
  }
  delete window;
  // If the window was in front, the next one in the order now gets the canvas back with its last
  // picture.
  ShowFront(s);
}

void SDL_ShowWindow(SDL_Window* window) {
  WindowSystem& s = System();
  {
    std::lock_guard lock(s.mutex);
    window->flags |= SDL_WINDOW_SHOWN;
    // Removing before appending moves the window to the front without listing it twice: showing 1
    // in {1, 2, 3} gives {2, 3, 1}.
    s.order.erase(std::remove(s.order.begin(), s.order.end(), window->id), s.order.end());
    s.order.push_back(window->id);
    PushWindowEvent(s, window->id, SDL_WINDOWEVENT_SHOWN);
    PushWindowEvent(s, window->id, SDL_WINDOWEVENT_EXPOSED);
    PushWindowEvent(s, window->id, SDL_WINDOWEVENT_FOCUS_GAINED);
  }
  ShowFront(s);
}

void SDL_HideWindow(SDL_Window* window) {
  WindowSystem& s = System();
  {
    std::lock_guard lock(s.mutex);
    window->flags &= ~SDL_WINDOW_SHOWN;
    // The window keeps its last picture for the next time it is shown. No event is queued for
    // hiding.
    s.order.erase(std::remove(s.order.begin(), s.order.end(), window->id), s.order.end());
  }
  ShowFront(s);
}

void SDL_RaiseWindow(SDL_Window* window) {
  // Raising is showing again, with the same events queued. A hidden window stays hidden.
  if ((window->flags & SDL_WINDOW_SHOWN) != 0) SDL_ShowWindow(window);
}

void SDL_GetWindowSize(SDL_Window* window, int* width, int* height) {
  if (width != nullptr) *width = window->width;
  if (height != nullptr) *height = window->height;
}

void SDL_SetWindowSize(SDL_Window* window, int width, int height) {
  // The surface is not touched here; SDL_GetWindowSurface notices the new size at its next call
  // and replaces it.
  window->width = width;
  window->height = height;
}

void SDL_GetWindowPosition(SDL_Window* window, int* x, int* y) {
  if (x != nullptr) *x = window->x;
  if (y != nullptr) *y = window->y;
}

void SDL_SetWindowPosition(SDL_Window* window, int x, int y) {
  // Only remembered for SDL_GetWindowPosition; nothing moves on the page.
  window->x = x;
  window->y = y;
}

Uint32 SDL_GetWindowID(SDL_Window* window) { return window != nullptr ? window->id : 0; }

SDL_Window* SDL_GetWindowFromID(Uint32 id) {
  WindowSystem& s = System();
  std::lock_guard lock(s.mutex);
  auto found = s.windows.find(id);
  // Ids of destroyed windows give null, so an event still queued for one can be recognised.
  return found != s.windows.end() ? found->second : nullptr;
}

Uint32 SDL_GetWindowFlags(SDL_Window* window) {
  return (window->flags & SDL_WINDOW_SHOWN) != 0 ? window->flags
                                                 : window->flags | SDL_WINDOW_HIDDEN;
}

const char* SDL_GetWindowTitle(SDL_Window* window) { return window->title.c_str(); }

int SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags) {
  const bool wanted = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  // Both full-screen bits are cleared and then set together, so either kind of request is recorded
  // as desktop full screen.
  window->flags = (window->flags & ~SDL_WINDOW_FULLSCREEN_DESKTOP) |
                  (wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // The browser grants full screen only while it handles a key or a click: deferred until then.
  if (wanted) {
    emscripten_request_fullscreen(kCanvas, EM_TRUE);
  } else {
    emscripten_exit_fullscreen();
  }
  return 0;
}

void SDL_SetWindowBordered(SDL_Window* window, SDL_bool bordered) {
  window->flags =
      bordered ? window->flags & ~SDL_WINDOW_BORDERLESS : window->flags | SDL_WINDOW_BORDERLESS;
}

int SDL_GetWindowDisplayIndex(SDL_Window*) { return 0; }

SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
  // A new size means a new surface. Pointers to the old one or its pixels are invalid afterwards,
  // so callers should fetch the surface again after a resize.
  if (window->surface == nullptr || window->surface->w != window->width ||
      window->surface->h != window->height) {
    // The buffer must be sized before data() is taken below, since assign may move it. Its zeros
    // appear as black, as the conversion sets alpha to 255.
    window->surfacePixels.assign(static_cast<size_t>(window->width) * window->height * 4, 0);
    window->surface.reset(new SDL_Surface{0,
                                          nullptr,
                                          window->width,
                                          window->height,
                                          window->width * 4,
                                          window->surfacePixels.data(),
                                          {SDL_PIXELFORMAT_ARGB8888}});
    window->surface->format = &window->surface->ownFormat;
  }
  return window->surface.get();
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
  // Without an earlier SDL_GetWindowSurface there is nothing to show.
  if (window->surface == nullptr) return -1;
  std::vector<uint8_t> rgba(window->surfacePixels.size());
  // Uses the surface's own size, not the window's, which may have changed since the pixels were
  // allocated.
  platform::web::ArgbToRgba(window->surfacePixels.data(), window->surface->pitch,
                            window->surface->w, window->surface->h, rgba.data());
  Show(window, rgba.data(), window->surface->w, window->surface->h);
  return 0;
}

SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int, Uint32) {
  // A second call returns the existing renderer. The index and flags play no part.
  if (window->renderer == nullptr) window->renderer = new SDL_Renderer{window, nullptr};
  return window->renderer;
}

void SDL_DestroyRenderer(SDL_Renderer* renderer) {
  if (renderer == nullptr) return;
  // Clears the window's link, so SDL_DestroyWindow will not destroy the renderer a second time.
  if (renderer->window != nullptr) renderer->window->renderer = nullptr;
  delete renderer;
}

SDL_Renderer* SDL_GetRenderer(SDL_Window* window) { return window->renderer; }

int SDL_GetRendererInfo(SDL_Renderer*, SDL_RendererInfo* info) {
  *info = SDL_RendererInfo{"canvas", SDL_RENDERER_ACCELERATED};
  return 0;
}

int SDL_GetRendererOutputSize(SDL_Renderer* renderer, int* width, int* height) {
  // The canvas takes the size of what it shows; the page scales it with its aspect kept.
  const SDL_Texture* shown = renderer->shown;
  *width = shown != nullptr ? shown->width : renderer->window->width;
  *height = shown != nullptr ? shown->height : renderer->window->height;
  return 0;
}

SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int, int width, int height) {
  // These are the formats the two conversions can read: 16-bit 5-6-5, and 32-bit with blue in the
  // lowest byte.
  if (format != SDL_PIXELFORMAT_RGB565 && format != SDL_PIXELFORMAT_RGB888 &&
      format != SDL_PIXELFORMAT_ARGB8888) {
    System().error = "texture format not shown in the page";
    return nullptr;
  }
  auto* texture = new SDL_Texture{format, width, height, {}};
  texture->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  // A new texture counts as shown at once, so SDL_GetRendererOutputSize reports its size even
  // before the first SDL_RenderCopy.
  renderer->shown = texture;
  return texture;
}

void SDL_DestroyTexture(SDL_Texture* texture) { delete texture; }

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  // Partial updates are refused and the texture keeps its old pixels.
  if (rect != nullptr) {
    System().error = "textures are updated whole";
    return -1;
  }
  // The caller's pixels are converted into the texture's own buffer now, so they need not stay
  // alive until the frame is presented.
  const auto* bytes = static_cast<const uint8_t*>(pixels);
  if (texture->format == SDL_PIXELFORMAT_RGB565) {
    platform::web::Rgb565ToRgba(bytes, pitch, texture->width, texture->height,
                                texture->rgba.data());
  } else {
    platform::web::ArgbToRgba(bytes, pitch, texture->width, texture->height, texture->rgba.data());
  }
  return 0;
}

int SDL_SetTextureScaleMode(SDL_Texture*, SDL_ScaleMode) { return 0; }
int SDL_SetRenderDrawColor(SDL_Renderer*, Uint8, Uint8, Uint8, Uint8) { return 0; }
// Clearing, like the colour, viewport and scale mode, has no effect: a frame is one whole texture,
// and the page scales it.
int SDL_RenderClear(SDL_Renderer*) { return 0; }
int SDL_RenderSetViewport(SDL_Renderer*, const SDL_Rect*) { return 0; }

int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect*, const SDL_Rect*) {
  // Nothing is drawn yet and the rectangles are ignored. The texture copied last before
  // SDL_RenderPresent is the one shown, with the pixels it holds at that time.
  renderer->shown = texture;
  return 0;
}

void SDL_RenderPresent(SDL_Renderer* renderer) {
  const SDL_Texture* shown = renderer->shown;
  // With no texture there is no frame, and so no wait for a paint either.
  if (shown == nullptr) return;
  // The wait comes before the picture is sent, which holds the caller's frame loop to the page's
  // pace.
  WaitForPaint();
  Show(renderer->window, shown->rgba.data(), shown->width, shown->height);
}

int SDL_ShowCursor(int toggle) {
  MAIN_THREAD_EM_ASM({ Module.zorvakPage.showCursor($0); }, toggle);
  return toggle;
}

int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message, SDL_Window*) {
  // The call blocks until the page has read both strings, so they need to live only until it
  // returns. It does not wait for the reader to answer.
  MAIN_THREAD_EM_ASM({ Module.zorvakPage.message(UTF8ToString($0), UTF8ToString($1), $2); }, title,
                     message, (flags & SDL_MESSAGEBOX_ERROR) != 0 ? 1 : 0);
  return 0;
}
