#include "platform/d3d/sdl_display.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/d3d/frame_blit.h"
#include "platform/frame_stats.h"
#include "platform/gl/context.h"
#include "platform/options.h"
#include "platform/win32/sdl_window.h"

namespace platform::d3d {
namespace {

constexpr std::pair<uint32_t, uint32_t> kCommonSizes[] = {{640, 480}, {800, 600}, {1024, 768}};

}  // namespace

std::vector<display::ModeInfo> WithCommonModes(std::vector<display::ModeInfo> modes) {
  const size_t own = modes.size();
  auto fits = [&](uint32_t width, uint32_t height) {
    return std::any_of(
        modes.begin(), modes.begin() + static_cast<ptrdiff_t>(own),
        [&](const display::ModeInfo& m) { return m.width >= width && m.height >= height; });
  };
  std::vector<std::pair<uint32_t, uint32_t>> sizes(std::begin(kCommonSizes),
                                                   std::end(kCommonSizes));
  for (const auto& size : kWideSizes) {
    if (fits(size.first, size.second)) sizes.push_back(size);
  }
  for (const auto& size : sizes) {
    const uint32_t width = size.first, height = size.second;  // clang 14 cannot capture bindings
    for (uint32_t bits : {16u, 32u}) {
      const bool offered = std::any_of(modes.begin(), modes.begin() + static_cast<ptrdiff_t>(own),
                                       [&](const display::ModeInfo& mode) {
                                         return mode.width == width && mode.height == height &&
                                                mode.bitsPerPixel == bits;
                                       });
      if (!offered) modes.push_back({width, height, bits, 0});
    }
  }
  return modes;
}

uint32_t ModeBitsOf(uint32_t sdlPixelFormat) {
  const uint32_t bits = SDL_BITSPERPIXEL(sdlPixelFormat);
  return bits == 24 ? 32 : bits;
}

SDL_Rect FitKeepingAspect(int frameWidth, int frameHeight, int outputWidth, int outputHeight) {
  if (frameWidth <= 0 || frameHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) return {};
  // Compare outputWidth / frameWidth with outputHeight / frameHeight without rounding.
  const int64_t wide = int64_t{outputWidth} * frameHeight,
                tall = int64_t{outputHeight} * frameWidth;
  int width = outputWidth, height = outputHeight;
  if (wide > tall) {
    width = static_cast<int>(tall / frameHeight);
  } else {
    height = static_cast<int>(wide / frameWidth);
  }
  return SDL_Rect{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

SdlDisplay::SdlDisplay(PresentPath path) : path(path) {
  std::vector<display::ModeInfo> own;
  const int count = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
    own.push_back({static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h),
                   ModeBitsOf(mode.format), static_cast<uint32_t>(std::max(mode.refresh_rate, 0))});
  }
  modes = WithCommonModes(std::move(own));
  const char* driver = SDL_GetCurrentVideoDriver();
  for (const char* threadSafe : {"x11", "dummy", "offscreen"}) {
    updateOnThread = updateOnThread || (driver != nullptr && std::strcmp(driver, threadSafe) == 0);
  }
  // A window must not go while its last frame is still on its way to the screen.
  windowHook = platform::win32::AddSdlWindowGoingHook([this](SDL_Window* window) {
    if (presenter.Window() == window) presenter.Wait();
  });
}

SdlDisplay::~SdlDisplay() {
  platform::win32::RemoveSdlWindowGoingHook(windowHook);
  FinishShowing();
  for (Output& output : outputs) {
    // Renderers and textures go with their windows; destroy only what still exists.
    SDL_Window* window = SDL_GetWindowFromID(output.windowId);
    if (window != nullptr && output.renderer != nullptr &&
        SDL_GetRenderer(window) == output.renderer) {
      SDL_DestroyRenderer(output.renderer);
    }
  }
}

display::ModeInfo SdlDisplay::DesktopMode() {
  SDL_DisplayMode mode{};
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return {1024, 768, 32, 0};
  return {static_cast<uint32_t>(mode.w), static_cast<uint32_t>(mode.h), ModeBitsOf(mode.format),
          static_cast<uint32_t>(std::max(mode.refresh_rate, 0))};
}

bool IsSoftwareGl(const char* rendererName) {
  if (rendererName == nullptr) return false;
  const std::string_view name(rendererName);
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (name.find(software) != std::string_view::npos) return true;
  }
  return false;
}

SdlDisplay::Output& SdlDisplay::OutputOf(SDL_Window* window) {
  const uint32_t id = SDL_GetWindowID(window);
  auto found = std::find_if(outputs.begin(), outputs.end(),
                            [id](const Output& output) { return output.windowId == id; });
  if (found != outputs.end()) return *found;
  outputs.push_back(Output{});
  outputs.back().windowId = id;
  return outputs.back();
}

void SdlDisplay::FinishShowing() {
  if (presenter.Wait() || presentedWindowId == 0) return;
  // The window had no usable surface after all: its frames take the renderer from now on.
  for (Output& output : outputs) {
    if (output.windowId == presentedWindowId && output.path == PresentPath::kWindowSurface) {
      output.path = PresentPath::kRenderer;
    }
  }
  presentedWindowId = 0;
}

PresentPath SdlDisplay::PathOf(HWND window) const {
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr) return PresentPath::kChoose;
  const uint32_t id = SDL_GetWindowID(sdlWindow);
  for (const Output& output : outputs) {
    if (output.windowId == id) return output.path;
  }
  return PresentPath::kChoose;
}

bool SdlDisplay::EnsureRenderer(SDL_Window* window, Output& output) {
  SDL_Renderer* existing = SDL_GetRenderer(window);
  if (existing == nullptr || existing != output.renderer) {
    // A first frame, or the window's renderer went away: the texture went with it.
    output.texture = nullptr;
    output.renderer = existing;
    if (output.renderer == nullptr) {
      SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
      output.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
      if (output.renderer == nullptr) output.renderer = SDL_CreateRenderer(window, -1, 0);
    }
  }
  return output.renderer != nullptr;
}

// The renderer SDL would draw with tells whether it draws in software: by its name, or for OpenGL
// by the driver's renderer string, read while the renderer's context is current (it is made so
// when the renderer is made).
void SdlDisplay::ChoosePath(SDL_Window* window, Output& output) {
  output.path = path == PresentPath::kChoose ? PresentPath::kRenderer : path;
  if (path == PresentPath::kRenderer) return;
  if (path == PresentPath::kChoose) {
    if (!EnsureRenderer(window, output)) {
      output.path = PresentPath::kWindowSurface;
      return;
    }
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(output.renderer, &info) != 0 || info.name == nullptr) return;
    const std::string_view name(info.name);
    bool software = name == "software";
    if (name.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext() != nullptr) {
      using GetString = const unsigned char* (*)(unsigned int);
      constexpr unsigned int kGlRenderer = 0x1F01;
      auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
      if (getString != nullptr) {
        software = IsSoftwareGl(reinterpret_cast<const char*>(getString(kGlRenderer)));
      }
    }
    if (!software) return;
  }
  // The window's surface and a renderer cannot both draw into one window.
  if (output.renderer != nullptr && SDL_GetRenderer(window) == output.renderer) {
    SDL_DestroyRenderer(output.renderer);
  }
  output.renderer = nullptr;
  output.texture = nullptr;
  output.path = PresentPath::kWindowSurface;
}

bool SdlDisplay::PresentThroughSurface(SDL_Window* window, const display::Frame& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->format == nullptr) return false;
  const uint32_t format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const BlitTarget target{surface->pixels, surface->pitch, surface->w, surface->h,
                          format == SDL_PIXELFORMAT_ARGB8888 ? 0xFF000000u : 0u};
  const bool blitted = BlitKeepingAspect(frame, target);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!blitted) return false;
  if (!updateOnThread) return SDL_UpdateWindowSurface(window) == 0;
  presentedWindowId = SDL_GetWindowID(window);
  presenter.Show(window);
  return true;
}

namespace {

// The frame's size, or less with its aspect kept where the display is smaller, centred on it.
SDL_Rect WindowRectForFrame(SDL_Window* window, const display::Frame& frame) {
  const int index = SDL_GetWindowDisplayIndex(window);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(index < 0 ? 0 : index, &usable) != 0) return SDL_Rect{};
  const SDL_Rect fitted =
      FitKeepingAspect(frame.width, frame.height, usable.w * 9 / 10, usable.h * 9 / 10);
  const int w = std::min(frame.width, fitted.w), h = std::min(frame.height, fitted.h);
  return SDL_Rect{usable.x + (usable.w - w) / 2, usable.y + (usable.h - h) / 2, w, h};
}

}  // namespace

void SdlDisplay::Present(HWND window, const display::Frame& frame, bool fullScreen) {
  // The frame before is on the screen before anything is done with a window or its surface.
  FinishShowing();
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr || frame.pixels == nullptr) return;
  const uint32_t format = frame.bitsPerPixel == 16   ? SDL_PIXELFORMAT_RGB565
                          : frame.bitsPerPixel == 32 ? SDL_PIXELFORMAT_RGB888
                                                     : 0;
  if (format == 0) return;
  if (sdlWindow == gl::ContextWindow()) return;  // shown through the frame uploader, or not at all
  Output& output = OutputOf(sdlWindow);
  // Choosing may make and drop an OpenGL renderer, and SDL then makes the window anew where it
  // last knew it to be: before a move to cover the display, never after it.
  if (output.path == PresentPath::kChoose) ChoosePath(sdlWindow, output);
  FollowFullScreen(window, sdlWindow, output, fullScreen, frame.width, frame.height);

  if (output.path == PresentPath::kWindowSurface) {
    if (PresentThroughSurface(sdlWindow, frame)) return;
    output.path = PresentPath::kRenderer;  // no usable surface: the renderer from now on
  }
  if (!EnsureRenderer(sdlWindow, output)) return;
  PresentThroughRenderer(output, frame, format);
}

void SdlDisplay::PresentThroughRenderer(Output& output, const display::Frame& frame,
                                        uint32_t format) {
  if (output.texture == nullptr || output.width != frame.width || output.height != frame.height ||
      output.format != format) {
    if (output.texture != nullptr) SDL_DestroyTexture(output.texture);
    output.texture = SDL_CreateTexture(output.renderer, format, SDL_TEXTUREACCESS_STREAMING,
                                       frame.width, frame.height);
    if (output.texture == nullptr) return;
    SDL_SetTextureScaleMode(output.texture, SDL_ScaleModeLinear);
    output.width = frame.width;
    output.height = frame.height;
    output.format = format;
  }
  SDL_UpdateTexture(output.texture, nullptr, frame.pixels, frame.pitch);
  int outputWidth = 0, outputHeight = 0;
  if (SDL_GetRendererOutputSize(output.renderer, &outputWidth, &outputHeight) != 0) return;
  const SDL_Rect placed = FitKeepingAspect(frame.width, frame.height, outputWidth, outputHeight);
  SDL_RenderSetViewport(output.renderer, nullptr);
  SDL_SetRenderDrawColor(output.renderer, 0, 0, 0, 255);
  SDL_RenderClear(output.renderer);
  SDL_RenderCopy(output.renderer, output.texture, nullptr, &placed);
  SDL_RenderPresent(output.renderer);
}

void SdlDisplay::FollowFullScreen(HWND handle, SDL_Window* window, Output& output, bool fullScreen,
                                  int frameWidth, int frameHeight) {
  // The user may have asked for the other of full screen and window (Alt+Enter, F11).
  const bool setUpFullScreen = fullScreen;
  if (platform::win32::FullScreenToggled(handle)) fullScreen = !fullScreen;
  const bool isFullScreen =
      (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (fullScreen && !isFullScreen && !output.madeFullScreen) {
    CoverDisplay(window, output);
    output.madeFullScreen = true;
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else if (!fullScreen && output.madeFullScreen) {
    // A window that started full screen has no size of its own to go back to: it takes the
    // picture's, within the display, and a border.
    if (setUpFullScreen) {
      output.restore = WindowRectForFrame(window, {nullptr, 0, frameWidth, frameHeight, 32});
      output.restoreBordered = true;
    }
    LeaveCover(window, output);
  }
}

bool SdlDisplay::MakeDrawingContext(HWND window, std::string* error) {
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr) {
    if (error != nullptr) *error = "the device has no window to draw into";
    return false;
  }
  // A video driver without OpenGL (SDL's dummy one) made the window without it: there SDL shows
  // frames of pixels in software, so the device may draw in the surfaceless context beside it.
  if ((SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_OPENGL) == 0) return false;
  return gl::MakeWindowContext(sdlWindow, platform::GetOptions().vsync, error);
}

bool SdlDisplay::PresentsDrawnFrames(HWND window) {
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  return sdlWindow != nullptr && sdlWindow == gl::ContextWindow();
}

void SdlDisplay::PresentDrawn(HWND window, const display::DrawnFrame& frame, bool fullScreen) {
  FinishShowing();
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr || sdlWindow != gl::ContextWindow() || !frame.draw) return;
  FollowFullScreen(window, sdlWindow, OutputOf(sdlWindow), fullScreen, frame.width, frame.height);
  int outputWidth = 0, outputHeight = 0;
  SDL_GL_GetDrawableSize(sdlWindow, &outputWidth, &outputHeight);
  if (outputWidth <= 0 || outputHeight <= 0 || !gl::UseContext()) return;
  frame.draw(outputWidth, outputHeight);
  SDL_GL_SwapWindow(sdlWindow);
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(sdlWindow);
  const int refresh =
      SDL_GetCurrentDisplayMode(index < 0 ? 0 : index, &mode) == 0 ? mode.refresh_rate : 0;
  platform::NoteSwap(refresh);
}

// Desktop full screen is a request to the window manager; without one nothing would change and the
// window would keep its size and place. So the window is also made borderless and moved and sized
// over the whole display itself, which a window manager then simply confirms.
void SdlDisplay::CoverDisplay(SDL_Window* window, Output& output) {
  const int index = SDL_GetWindowDisplayIndex(window);
  SDL_Rect bounds{};
  if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0) return;
  SDL_GetWindowPosition(window, &output.restore.x, &output.restore.y);
  SDL_GetWindowSize(window, &output.restore.w, &output.restore.h);
  output.restoreBordered = (SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS) == 0;
  SDL_SetWindowBordered(window, SDL_FALSE);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
  SDL_RaiseWindow(window);
}

void SdlDisplay::LeaveCover(SDL_Window* window, Output& output) {
  SDL_SetWindowFullscreen(window, 0);
  if (output.restore.w > 0 && output.restore.h > 0) {
    SDL_SetWindowSize(window, output.restore.w, output.restore.h);
    SDL_SetWindowPosition(window, output.restore.x, output.restore.y);
  }
  SDL_SetWindowBordered(window, output.restoreBordered ? SDL_TRUE : SDL_FALSE);
  output.madeFullScreen = false;
}

void SdlDisplay::LeaveFullScreen(HWND window) {
  FinishShowing();
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr) return;
  const uint32_t id = SDL_GetWindowID(sdlWindow);
  for (Output& output : outputs) {
    if (output.windowId == id && output.madeFullScreen) LeaveCover(sdlWindow, output);
  }
}

void LeaveFullScreen(HWND window) {
  if (auto* sdl = dynamic_cast<SdlDisplay*>(&display::GetDisplay())) sdl->LeaveFullScreen(window);
}

}  // namespace platform::d3d
