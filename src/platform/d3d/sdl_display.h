// The displays built in: the SDL display, which shows frames in the demo's SDL window through an
// SDL renderer, and the headless one, which offers a fixed set of modes and shows nothing.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d/display.h"
#include "platform/d3d/surface_presenter.h"

namespace platform::d3d {

// The common wide sizes, offered where the display is at least that large (the headless display
// offers them all).
constexpr std::pair<uint32_t, uint32_t> kWideSizes[] = {
    {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

// The modes listed for a display: its own as given, then 640 x 480, 800 x 600 and 1024 x 768, and
// each wide size that one of its own modes covers, at 16 and 32 bits wherever it lacks them (at
// any refresh rate).
std::vector<display::ModeInfo> WithCommonModes(std::vector<display::ModeInfo> modes);

// Bits per pixel of an SDL pixel format as a mode states them: 24-bit formats count as 32.
uint32_t ModeBitsOf(uint32_t sdlPixelFormat);

// Where a frame of frameWidth x frameHeight lands in an output of outputWidth x outputHeight:
// as large as fits with its aspect kept, centred (the rest stays black).
SDL_Rect FitKeepingAspect(int frameWidth, int frameHeight, int outputWidth, int outputHeight);

// How frames reach a window: through SDL's renderer (a texture drawn by the GPU), or copied into
// the window's own surface (shared memory on X11) by our workers. The choice is made at a window's
// first frame: the renderer unless it draws in software (SDL's software renderer, or OpenGL on
// Mesa's llvmpipe or softpipe), where it costs an upload and a draw on top of the copy. A frame
// copied into the window's surface goes to the screen on a thread of its own (SurfacePresenter)
// while the next frame is drawn; the next present waits for it before it writes the surface.
enum class PresentPath { kChoose, kRenderer, kWindowSurface };

// Whether an OpenGL renderer string names a software rasterizer.
bool IsSoftwareGl(const char* rendererName);

class SdlDisplay final : public display::Display {
 public:
  // SDL video must be running. A path other than kChoose is taken for every window (where the
  // window surface cannot be had, the renderer is taken instead).
  explicit SdlDisplay(PresentPath path = PresentPath::kChoose);
  ~SdlDisplay() override;

  std::vector<display::ModeInfo> Modes() override { return modes; }
  display::ModeInfo DesktopMode() override;
  bool HasHardwareDevice() override { return true; }
  // Full screen makes the window cover the desktop (the real mode is never switched); the frame
  // is scaled with linear filtering to the whole window, its aspect kept.
  // A window that has the hardware device's OpenGL context gets no SDL renderer and no surface
  // of SDL's (either would draw beside the context): its frames of pixels go through the frame
  // uploader instead (frame_observer.h).
  void Present(HWND window, const display::Frame& frame, bool fullScreen) override;
  // The window's own OpenGL context (SDL's, for a window made for OpenGL), with --vsync's choice.
  bool MakeDrawingContext(HWND window, std::string* error) override;
  bool PresentsDrawnFrames(HWND window) override;
  // Draws the frame into the window's OpenGL framebuffer and swaps; the swap waits for the
  // display's refresh as the context was made to.
  void PresentDrawn(HWND window, const display::DrawnFrame& frame, bool fullScreen) override;
  void LeaveFullScreen(HWND window);

  // Which path a window's frames take (kChoose until its first frame).
  PresentPath PathOf(HWND window) const;
  // Until the frame sent last is on the screen.
  void FinishShowing();

 private:
  struct Output {
    uint32_t windowId = 0;
    PresentPath path = PresentPath::kChoose;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    uint32_t format = 0;
    bool madeFullScreen = false;
    SDL_Rect restore{};  // where the window was before it covered the display
    bool restoreBordered = true;
  };
  Output& OutputOf(SDL_Window* window);
  // Covers the display or leaves it as fullScreen (or the user's toggle) says, once per change;
  // the frame's size is what a window that started full screen takes when it leaves.
  void FollowFullScreen(HWND handle, SDL_Window* window, Output& output, bool fullScreen,
                        int frameWidth, int frameHeight);
  // The window's renderer, made on first use; false when none can be made.
  bool EnsureRenderer(SDL_Window* window, Output& output);
  void ChoosePath(SDL_Window* window, Output& output);
  bool PresentThroughSurface(SDL_Window* window, const display::Frame& frame);
  void PresentThroughRenderer(Output& output, const display::Frame& frame, uint32_t format);
  void CoverDisplay(SDL_Window* window, Output& output);
  void LeaveCover(SDL_Window* window, Output& output);

  PresentPath path;
  std::vector<display::ModeInfo> modes;
  std::vector<Output> outputs;
  // Where SDL's update of a window surface may run beside the main thread (X11, and the drivers
  // that show nothing): then the presenter sends the frames.
  bool updateOnThread = false;
  SurfacePresenter presenter;
  uint32_t presentedWindowId = 0;  // the window of the frame sent last, while it may have failed
  int windowHook = 0;
};

class HeadlessDisplay final : public display::Display {
 public:
  std::vector<display::ModeInfo> Modes() override;
  // As large as the largest mode, so a window of any listed size fits.
  display::ModeInfo DesktopMode() override { return {3840, 2160, 32, 60}; }
  bool HasHardwareDevice() override { return true; }
  void Present(HWND window, const display::Frame& frame, bool fullScreen) override;
  bool ShowsFrames() override { return false; }
};

// Takes the window out of desktop full screen when the SDL display put it there.
void LeaveFullScreen(HWND window);

}  // namespace platform::d3d
