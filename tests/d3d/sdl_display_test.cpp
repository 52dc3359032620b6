// The SDL display on SDL's dummy video driver: its mode list, and a frame shown in a window
// through SDL's renderer or the window's own surface, scaled with its aspect kept.
#include "platform/d3d/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"

namespace {

// Each test brings SDL's video subsystem up and takes it down again. SDL counts these calls, so
// every start needs its own quit. Where no video driver starts, the test is skipped instead of
// failed.
class SdlDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

TEST_F(SdlDisplayTest, ListsTheDriversModesThenTheCommonOnes) {
  platform::d3d::SdlDisplay display;
  const std::vector<platform::display::ModeInfo> modes = display.Modes();
  const int own = SDL_GetNumDisplayModes(0);
  ASSERT_GE(own, 1);
  // The driver's own modes come first and in SDL's order, so the whole list can't be shorter than
  // SDL's count, and modes[0] must match SDL's mode 0.
  ASSERT_GE(modes.size(), static_cast<size_t>(own));
  SDL_DisplayMode first{};
  SDL_GetDisplayMode(0, 0, &first);
  EXPECT_EQ(modes[0].width, static_cast<uint32_t>(first.w));
  EXPECT_EQ(modes[0].bitsPerPixel, platform::d3d::ModeBitsOf(first.format));
  // 640 by 480 must be offered at both depths, whether the driver or the added common modes supply
  // it. The sum counts matches, and duplicates are allowed.
  for (uint32_t bits : {16u, 32u}) {
    int found = 0;
    for (const auto& mode : modes)
      found += mode.width == 640 && mode.height == 480 && mode.bitsPerPixel == bits;
    EXPECT_GE(found, 1) << bits;
  }
  const platform::display::ModeInfo desktop = display.DesktopMode();
  EXPECT_GT(desktop.width, 0u);
  EXPECT_NE(desktop.bitsPerPixel, 24u);
}

// The result of RegisterClassA is ignored, so calling this repeatedly goes on to create a window
// each time. The window is twice as wide as tall, which makes a square frame leave bars at its
// sides.
HWND MakeTestWindow() {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = "d3d-sdl-display-test";
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, "d3d-sdl-display-test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200,
                         nullptr, nullptr, nullptr, nullptr);
}

TEST_F(SdlDisplayTest, WindowedFrameFillsTheClientAreaWithItsAspectKeptOnEitherPath) {
  using platform::d3d::PresentPath;
  for (PresentPath path : {PresentPath::kRenderer, PresentPath::kWindowSurface}) {
    SCOPED_TRACE(static_cast<int>(path));
    HWND window = MakeTestWindow();
    SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
    if (sdlWindow == nullptr) GTEST_SKIP() << "no SDL window behind the test window";

    auto display = std::make_unique<platform::d3d::SdlDisplay>(path);
    std::vector<uint16_t> pixels(4 * 4, 0xF800);  // red in 5-6-5
    // The pitch is in bytes: 4 pixels of 2 bytes make 8.
    const platform::display::Frame frame{pixels.data(), 8, 4, 4, 16};
    // Drawn twice: whichever buffer a driver reads back after presenting then holds the frame.
    display->Present(window, frame, false);
    display->Present(window, frame, false);
    ASSERT_EQ(display->PathOf(window), path);
    SDL_Renderer* renderer = SDL_GetRenderer(sdlWindow);
    // SDL doesn't allow a window's surface to be used together with a renderer, so the surface is
    // fetched only when the window has no renderer.
    SDL_Surface* surface = renderer == nullptr ? SDL_GetWindowSurface(sdlWindow) : nullptr;
    EXPECT_EQ(renderer != nullptr, path == PresentPath::kRenderer);
    int width = 0, height = 0;
    if (renderer != nullptr) {
      SDL_GetRendererOutputSize(renderer, &width, &height);
    } else {
      ASSERT_NE(surface, nullptr);
      width = surface->w;
      height = surface->h;
    }
    const SDL_Rect placed = platform::d3d::FitKeepingAspect(4, 4, width, height);
    auto read = [&](int x, int y) {
      uint32_t pixel = 0;
      if (renderer != nullptr) {
        SDL_Rect one{x, y, 1, 1};
        // This format keeps red in bits 16 to 23 of a 4-byte pixel, the layout the other branch
        // builds by hand. The top byte carries no colour and is masked off on return.
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGB888, &pixel, 4);
      } else {
        // The pitch counts bytes, so the row is found on a byte pointer before x indexes it as
        // 32-bit pixels.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(reinterpret_cast<const uint32_t*>(row)[x], surface->format, &r, &g, &b);
        pixel = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
      }
      return pixel & 0xFFFFFF;
    };
    EXPECT_EQ(read(placed.x + placed.w / 2, placed.y + placed.h / 2), 0xFF0000u);
    // Without a bar, placed.x / 2 would land inside the picture, so the test stops here first.
    ASSERT_GT(placed.x, 0);
    EXPECT_EQ(read(placed.x / 2, height / 2), 0u);  // the bar beside the picture
    display.reset();                                // its renderer goes before the window
    DestroyWindow(window);
  }
}

// Without a GPU (SDL's dummy driver has only its software renderer) the window's own surface is
// the faster way, and is the one chosen.
TEST_F(SdlDisplayTest, ChoosesTheWindowSurfaceOverASoftwareRenderer) {
  HWND window = MakeTestWindow();
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr) GTEST_SKIP() << "no SDL window behind the test window";
  {
    // The inner block ends the display's life before DestroyWindow runs.
    platform::d3d::SdlDisplay display;
    // Until the first Present the window has no path of its own, and PathOf answers kChoose.
    EXPECT_EQ(display.PathOf(window), platform::d3d::PresentPath::kChoose);
    std::vector<uint32_t> pixels(4, 0x00FF00);
    display.Present(window, platform::display::Frame{pixels.data(), 8, 2, 2, 32}, false);
    EXPECT_EQ(display.PathOf(window), platform::d3d::PresentPath::kWindowSurface);
    EXPECT_EQ(SDL_GetRenderer(sdlWindow), nullptr);
  }
  DestroyWindow(window);
}

}  // namespace
