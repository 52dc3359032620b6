// The display behind the DirectDraw stand-in: which modes it offers, what the desktop runs at, and
// where finished frames go. The SDL display and the headless one are built in; tests install fakes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

namespace platform::display {

struct ModeInfo {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
  uint32_t refreshRate;
};

// A finished frame: 16-bit (5-6-5) or 32-bit (X8R8G8B8) pixels, rows top first.
struct Frame {
  const void* pixels;
  int pitch;
  int width;
  int height;
  int bitsPerPixel;
};

// A finished frame that stays on the GPU (the hardware device in a shown run): the display makes
// the window's drawing context current and calls draw with the size of the window's drawable, in
// pixels; draw fills all of it, and the display then shows it.
struct DrawnFrame {
  int width;
  int height;
  std::function<void(int outputWidth, int outputHeight)> draw;
};

class Display {
 public:
  virtual ~Display() = default;
  // Every mode the display offers, one entry per refresh rate, as the display lists them.
  virtual std::vector<ModeInfo> Modes() = 0;
  // The mode the desktop runs at now (what a windowed device draws into).
  virtual ModeInfo DesktopMode() = 0;
  // Whether the hardware device kind is offered; the software kind always is.
  virtual bool HasHardwareDevice() = 0;
  // Shows a frame in the window: full screen scales it to the whole display with its aspect kept,
  // windowed shows it in the window's client area.
  virtual void Present(HWND window, const Frame& frame, bool fullScreen) = 0;
  // The hardware device's own way to the window: the window's OpenGL context, made once (see
  // gl::MakeWindowContext). False, with error saying why, where the display has none to offer
  // (error left empty when it offers no window contexts at all).
  virtual bool MakeDrawingContext(HWND window, std::string* error) {
    (void)window;
    (void)error;
    return false;
  }
  // Whether frames for this window can be shown as DrawnFrames (it has the drawing context).
  virtual bool PresentsDrawnFrames(HWND window) {
    (void)window;
    return false;
  }
  // Shows a DrawnFrame as Present shows a frame of pixels.
  virtual void PresentDrawn(HWND window, const DrawnFrame& frame, bool fullScreen) {
    (void)window;
    (void)frame;
    (void)fullScreen;
  }
  // Whether Present looks at the frame's pixels (the headless display does not).
  virtual bool ShowsFrames() { return true; }
  // Lets a test refuse one set-up step by its name ("SetCooperativeLevel", "CreateSurface", ...).
  virtual bool Refuses(const std::string& step) {
    (void)step;
    return false;
  }
};

// The SDL display when a window can be shown, otherwise the headless one with a fixed mode list
// (640 x 480, 800 x 600, 1024 x 768, 1280 x 720, 1920 x 1080, 2560 x 1440 and 3840 x 2160, each at
// 16 and 32 bits).
Display& GetDisplay();
// Replaces the display (tests); null puts back the built-in choice.
void SetDisplay(std::unique_ptr<Display> display);

}  // namespace platform::display
