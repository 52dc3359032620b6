// The SDL display on SDL's dummy video driver: its mode list and a frame shown in a window,
// scaled with its aspect kept.
#include "platform/d3d/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/win32/sdl_window.h"
#include "platform/win32/win32.h"

namespace {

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
  ASSERT_GE(modes.size(), static_cast<size_t>(own));
  SDL_DisplayMode first{};
  SDL_GetDisplayMode(0, 0, &first);
  EXPECT_EQ(modes[0].width, static_cast<uint32_t>(first.w));
  EXPECT_EQ(modes[0].bitsPerPixel, platform::d3d::ModeBitsOf(first.format));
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

TEST_F(SdlDisplayTest, WindowedFrameFillsTheClientAreaWithItsAspectKept) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.lpszClassName = "d3d-sdl-display-test";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "d3d-sdl-display-test", "test", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                200, nullptr, nullptr, nullptr, nullptr);
  SDL_Window* sdlWindow = platform::win32::GetSdlWindow(window);
  if (sdlWindow == nullptr) GTEST_SKIP() << "no SDL window behind the test window";

  auto display = std::make_unique<platform::d3d::SdlDisplay>();
  std::vector<uint16_t> pixels(4 * 4, 0xF800);  // red in 5-6-5
  const platform::display::Frame frame{pixels.data(), 8, 4, 4, 16};
  display->Present(window, frame, false);
  SDL_Renderer* renderer = SDL_GetRenderer(sdlWindow);
  ASSERT_NE(renderer, nullptr);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  // Drawn twice: whichever buffer a driver reads back after presenting then holds the frame.
  display->Present(window, frame, false);
  const SDL_Rect placed = platform::d3d::FitKeepingAspect(4, 4, width, height);
  auto read = [&](int x, int y) {
    uint32_t pixel = 0;
    SDL_Rect one{x, y, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGB888, &pixel, 4);
    return pixel & 0xFFFFFF;
  };
  EXPECT_EQ(read(placed.x + placed.w / 2, placed.y + placed.h / 2), 0xFF0000u);
  if (placed.x > 0) {
    EXPECT_EQ(read(placed.x / 2, height / 2), 0u);  // the bar beside the picture
  }
  display.reset();  // its renderer goes before the window
  DestroyWindow(window);
}

}  // namespace
