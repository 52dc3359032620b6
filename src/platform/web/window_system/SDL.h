// The browser's window system, under the names of the calls the platform layer makes natively:
// windows and their surfaces, a renderer that shows frames, events, message boxes and the cursor,
// all drawn into the page's one canvas and fed by its keyboard and mouse (window_system.cpp, over
// emscripten's html5.h). Only what the platform uses is here, with the meaning it relies on; our
// own declarations, for the browser build only.
#pragma once

#include <cstddef>
#include <cstdint>

using Uint8 = uint8_t;
using Uint16 = uint16_t;
using Uint32 = uint32_t;
using Sint32 = int32_t;
using Uint64 = uint64_t;

enum SDL_bool { SDL_FALSE = 0, SDL_TRUE = 1 };

// Subsystems and hints.
constexpr Uint32 SDL_INIT_AUDIO = 0x10;
constexpr Uint32 SDL_INIT_VIDEO = 0x20;
#define SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE "SDL_QUIT_ON_LAST_WINDOW_CLOSE"
#define SDL_HINT_RENDER_VSYNC "SDL_RENDER_VSYNC"
#define SDL_HINT_FRAMEBUFFER_ACCELERATION "SDL_FRAMEBUFFER_ACCELERATION"
#define SDL_HINT_NO_SIGNAL_HANDLERS "SDL_NO_SIGNAL_HANDLERS"
int SDL_InitSubSystem(Uint32 flags);
void SDL_QuitSubSystem(Uint32 flags);
Uint32 SDL_WasInit(Uint32 flags);
SDL_bool SDL_SetHint(const char* name, const char* value);
const char* SDL_GetError();
inline const char* SDL_GetCurrentVideoDriver() { return "page"; }
size_t SDL_strlcpy(char* to, const char* from, size_t size);

// Keys: printable keys by their (lower-case) character, the others by their key position with
// bit 30 set.
using SDL_Keycode = Sint32;
constexpr SDL_Keycode kSdlPositional = 1 << 30;
constexpr SDL_Keycode SDLK_RETURN = '\r';
constexpr SDL_Keycode SDLK_ESCAPE = 27;
constexpr SDL_Keycode SDLK_BACKSPACE = 8;
constexpr SDL_Keycode SDLK_TAB = '\t';
constexpr SDL_Keycode SDLK_SPACE = ' ';
constexpr SDL_Keycode SDLK_F1 = kSdlPositional | 58;
constexpr SDL_Keycode SDLK_F11 = kSdlPositional | 68;
constexpr SDL_Keycode SDLK_HOME = kSdlPositional | 74;
constexpr SDL_Keycode SDLK_PAGEUP = kSdlPositional | 75;
constexpr SDL_Keycode SDLK_END = kSdlPositional | 77;
constexpr SDL_Keycode SDLK_PAGEDOWN = kSdlPositional | 78;
constexpr SDL_Keycode SDLK_RIGHT = kSdlPositional | 79;
constexpr SDL_Keycode SDLK_LEFT = kSdlPositional | 80;
constexpr SDL_Keycode SDLK_DOWN = kSdlPositional | 81;
constexpr SDL_Keycode SDLK_UP = kSdlPositional | 82;
constexpr SDL_Keycode SDLK_KP_ENTER = kSdlPositional | 88;
constexpr Uint16 KMOD_SHIFT = 0x0003;
constexpr Uint16 KMOD_CTRL = 0x00C0;
constexpr Uint16 KMOD_ALT = 0x0300;

struct SDL_Keysym {
  Sint32 scancode;
  SDL_Keycode sym;
  Uint16 mod;
};

// Events.
enum : Uint32 {
  SDL_QUIT = 0x100,
  SDL_WINDOWEVENT = 0x200,
  SDL_KEYDOWN = 0x300,
  SDL_KEYUP,
  SDL_TEXTINPUT = 0x303,
  SDL_MOUSEMOTION = 0x400,
  SDL_MOUSEBUTTONDOWN,
  SDL_MOUSEBUTTONUP,
  SDL_MOUSEWHEEL,
  SDL_USEREVENT = 0x8000,
};
enum : Uint8 {
  SDL_WINDOWEVENT_SHOWN = 1,
  SDL_WINDOWEVENT_EXPOSED = 3,
  SDL_WINDOWEVENT_ENTER = 10,
  SDL_WINDOWEVENT_FOCUS_GAINED = 12,
  SDL_WINDOWEVENT_CLOSE = 14,
};
constexpr Uint8 SDL_RELEASED = 0;
constexpr Uint8 SDL_PRESSED = 1;
constexpr Uint8 SDL_BUTTON_LEFT = 1;
constexpr Uint32 SDL_BUTTON_LMASK = 1;
constexpr Uint32 SDL_MOUSEWHEEL_NORMAL = 0;
constexpr Uint32 SDL_MOUSEWHEEL_FLIPPED = 1;

struct SDL_KeyboardEvent {
  Uint32 type, timestamp, windowID;
  Uint8 state, repeat;
  SDL_Keysym keysym;
};
struct SDL_TextInputEvent {
  Uint32 type, timestamp, windowID;
  char text[32];
};
struct SDL_WindowEvent {
  Uint32 type, timestamp, windowID;
  Uint8 event;
  Sint32 data1, data2;
};
struct SDL_MouseButtonEvent {
  Uint32 type, timestamp, windowID, which;
  Uint8 button, state, clicks;
  Sint32 x, y;
};
struct SDL_MouseMotionEvent {
  Uint32 type, timestamp, windowID, which, state;
  Sint32 x, y, xrel, yrel;
};
struct SDL_MouseWheelEvent {
  Uint32 type, timestamp, windowID, which;
  Sint32 x, y;
  Uint32 direction;
};
union SDL_Event {
  Uint32 type;
  SDL_KeyboardEvent key;
  SDL_TextInputEvent text;
  SDL_WindowEvent window;
  SDL_MouseButtonEvent button;
  SDL_MouseMotionEvent motion;
  SDL_MouseWheelEvent wheel;
  Uint8 padding[56];
};
Uint32 SDL_RegisterEvents(int count);
int SDL_PushEvent(SDL_Event* event);
int SDL_PollEvent(SDL_Event* event);
int SDL_WaitEventTimeout(SDL_Event* event, int timeoutMs);

// Rectangles, pixel formats and surfaces.
struct SDL_Rect {
  int x, y, w, h;
};
enum : Uint32 {
  SDL_PIXELFORMAT_INDEX8 = 0x13000801,
  SDL_PIXELFORMAT_RGB565 = 0x15151002,
  SDL_PIXELFORMAT_RGB24 = 0x17101803,
  SDL_PIXELFORMAT_RGB888 = 0x16161804,
  SDL_PIXELFORMAT_ARGB8888 = 0x16362004,
  SDL_PIXELFORMAT_RGBA32 = 0x16762004,  // bytes R, G, B, A (little-endian ABGR8888)
};
constexpr Uint32 SDL_BITSPERPIXEL(Uint32 format) { return (format >> 8) & 0xFF; }
struct SDL_PixelFormat {
  Uint32 format;
};
struct SDL_Surface {
  Uint32 flags;
  SDL_PixelFormat* format;
  int w, h, pitch;
  void* pixels;
  SDL_PixelFormat ownFormat;
};
// The page's surfaces are plain memory: never locked.
#define SDL_MUSTLOCK(surface) false
inline int SDL_LockSurface(SDL_Surface*) { return 0; }
inline void SDL_UnlockSurface(SDL_Surface*) {}
SDL_Surface* SDL_CreateRGBSurfaceWithFormatFrom(void* pixels, int width, int height, int depth,
                                                int pitch, Uint32 format);
void SDL_FreeSurface(SDL_Surface* surface);
// Nearest-neighbour stretch between two 32-bit surfaces (null rectangles: the whole surface).
int SDL_BlitScaled(SDL_Surface* from, const SDL_Rect* fromRect, SDL_Surface* to, SDL_Rect* toRect);

// Displays: the screen the page is shown on.
struct SDL_DisplayMode {
  Uint32 format;
  int w, h, refresh_rate;
  void* driverdata;
};
int SDL_GetNumDisplayModes(int display);
int SDL_GetDisplayMode(int display, int index, SDL_DisplayMode* mode);
int SDL_GetDesktopDisplayMode(int display, SDL_DisplayMode* mode);
int SDL_GetDisplayBounds(int display, SDL_Rect* rect);
int SDL_GetDisplayUsableBounds(int display, SDL_Rect* rect);

// Windows: each a picture of its own; the one shown last is the one the canvas shows.
struct SDL_Window;
enum : Uint32 {
  SDL_WINDOW_FULLSCREEN = 0x1,
  SDL_WINDOW_OPENGL = 0x2,  // kept, but a page's windows get no OpenGL context of their own
  SDL_WINDOW_SHOWN = 0x4,
  SDL_WINDOW_HIDDEN = 0x8,
  SDL_WINDOW_BORDERLESS = 0x10,
  SDL_WINDOW_RESIZABLE = 0x20,
  SDL_WINDOW_FULLSCREEN_DESKTOP = SDL_WINDOW_FULLSCREEN | 0x1000,
};
constexpr int SDL_WINDOWPOS_UNDEFINED = 0x1FFF0000;
constexpr int SDL_WINDOWPOS_CENTERED = 0x2FFF0000;
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int width, int height, Uint32 flags);
void SDL_DestroyWindow(SDL_Window* window);
void SDL_ShowWindow(SDL_Window* window);
void SDL_HideWindow(SDL_Window* window);
void SDL_RaiseWindow(SDL_Window* window);
void SDL_GetWindowSize(SDL_Window* window, int* width, int* height);
void SDL_SetWindowSize(SDL_Window* window, int width, int height);
void SDL_GetWindowPosition(SDL_Window* window, int* x, int* y);
void SDL_SetWindowPosition(SDL_Window* window, int x, int y);
Uint32 SDL_GetWindowID(SDL_Window* window);
SDL_Window* SDL_GetWindowFromID(Uint32 id);
Uint32 SDL_GetWindowFlags(SDL_Window* window);
const char* SDL_GetWindowTitle(SDL_Window* window);
// Full screen is the browser's full-screen request on the canvas (granted on a key or click).
int SDL_SetWindowFullscreen(SDL_Window* window, Uint32 flags);
void SDL_SetWindowBordered(SDL_Window* window, SDL_bool bordered);
int SDL_GetWindowDisplayIndex(SDL_Window* window);
SDL_Surface* SDL_GetWindowSurface(SDL_Window* window);
int SDL_UpdateWindowSurface(SDL_Window* window);

// Renderers: one per window, showing one streaming texture at a time.
struct SDL_Renderer;
struct SDL_Texture;
constexpr Uint32 SDL_RENDERER_ACCELERATED = 0x2;
constexpr int SDL_TEXTUREACCESS_STREAMING = 1;
enum SDL_ScaleMode { SDL_ScaleModeNearest, SDL_ScaleModeLinear, SDL_ScaleModeBest };
SDL_Renderer* SDL_CreateRenderer(SDL_Window* window, int index, Uint32 flags);
void SDL_DestroyRenderer(SDL_Renderer* renderer);
SDL_Renderer* SDL_GetRenderer(SDL_Window* window);
struct SDL_RendererInfo {
  const char* name;
  Uint32 flags;
};
// The page's renderer is named "canvas": it hands whole frames to the page, which scales them.
int SDL_GetRendererInfo(SDL_Renderer* renderer, SDL_RendererInfo* info);
int SDL_GetRendererOutputSize(SDL_Renderer* renderer, int* width, int* height);
SDL_Texture* SDL_CreateTexture(SDL_Renderer* renderer, Uint32 format, int access, int width,
                               int height);
void SDL_DestroyTexture(SDL_Texture* texture);
int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
int SDL_SetTextureScaleMode(SDL_Texture* texture, SDL_ScaleMode mode);
int SDL_SetRenderDrawColor(SDL_Renderer* renderer, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
int SDL_RenderClear(SDL_Renderer* renderer);
int SDL_RenderSetViewport(SDL_Renderer* renderer, const SDL_Rect* rect);
int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* fromRect,
                   const SDL_Rect* toRect);
void SDL_RenderPresent(SDL_Renderer* renderer);

// The browser's renderer draws with no OpenGL context of its own.
using SDL_GLContext = void*;
// A page has no window icon.
inline void SDL_SetWindowIcon(SDL_Window*, SDL_Surface*) {}
inline SDL_GLContext SDL_GL_GetCurrentContext() { return nullptr; }
inline int SDL_GL_MakeCurrent(SDL_Window*, SDL_GLContext) { return 0; }
inline void* SDL_GL_GetProcAddress(const char*) { return nullptr; }
// A page's window never has a GL context of its own (the hardware device draws in a WebGL 2
// context of the program's thread), so these are never reached with one.
inline void SDL_GL_GetDrawableSize(SDL_Window*, int* w, int* h) {
  if (w != nullptr) *w = 0;
  if (h != nullptr) *h = 0;
}
inline void SDL_GL_SwapWindow(SDL_Window*) {}
inline int SDL_GetCurrentDisplayMode(int display, SDL_DisplayMode* mode) {
  return SDL_GetDesktopDisplayMode(display, mode);
}

// Cursor and message boxes.
constexpr int SDL_DISABLE = 0;
constexpr int SDL_ENABLE = 1;
int SDL_ShowCursor(int toggle);
constexpr Uint32 SDL_MESSAGEBOX_ERROR = 0x10;
constexpr Uint32 SDL_MESSAGEBOX_INFORMATION = 0x40;
// Shows the message in the page, over the canvas; it stays until the page is left.
int SDL_ShowSimpleMessageBox(Uint32 flags, const char* title, const char* message,
                             SDL_Window* window);

// Audio devices are the music player's (a worklet in the page); these types only name them.
using SDL_AudioDeviceID = Uint32;
using SDL_AudioCallback = void (*)(void* userdata, Uint8* stream, int length);
