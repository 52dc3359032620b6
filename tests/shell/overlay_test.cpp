// The global overlay drawn over a known frame: each ramp's picture, and what it leaves behind.
#include "sequencing/overlay.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/commands.h"
#include "sequencing/demo_state.h"
#include "shell/fake_display.h"

namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 32;

class OverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GetOptions().headless = true;
    FakeDisplay::Install({{kWidth, kHeight, 32, 60}});
    HWND window = CreateWindowExA(0, "static", "overlay", WS_OVERLAPPEDWINDOW, 0, 0, kWidth,
                                  kHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(renderer_.InitFullScreen(kWidth, kHeight, 32, window, kDeviceSoftware), 0);
    chosenMode = DisplayMode{kWidth, kHeight, 32};
    ResetSequencer();
  }
  void TearDown() override {
    ResetSequencer();
    renderer_.Shutdown();
    platform::display::SetDisplay(nullptr);
  }

  // Fills the back buffer with a colour (the effect's picture), then draws the overlay.
  void DrawOver(uint32_t color) {
    D3DRECT rect = {0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
    renderer_.Viewport()->Clear2(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
    ASSERT_EQ(renderer_.Device()->BeginScene(), D3D_OK);
    DrawFadeOverlay();
    renderer_.Device()->EndScene();
  }

  uint32_t Pixel(IDirectDrawSurface4* surface, int x, int y) {
    DDSURFACEDESC2 desc = {};
    desc.size = sizeof(desc);
    EXPECT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const uint32_t value =
        static_cast<const uint32_t*>(desc.surface)[y * (desc.pitch / 4) + x] & 0x00FFFFFFu;
    surface->Unlock(nullptr);
    return value;
  }

  static int Channel(uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFF);
  }

  // The overlay draws through the one renderer.
  Renderer& renderer_ = TheRenderer();
};

}  // namespace

TEST_F(OverlayTest, NoRampLeavesTheFrameAndSetsOnlyTheDepthTest) {
  renderer_.Device()->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  DrawOver(0x00406080);
  EXPECT_EQ(Pixel(renderer_.BackBuffer(), 10, 10), 0x406080u);
  DWORD zfunc = 0;
  renderer_.Device()->GetRenderState(D3DRENDERSTATE_ZFUNC, &zfunc);
  EXPECT_EQ(zfunc, static_cast<DWORD>(D3DCMP_LESSEQUAL));
}

TEST_F(OverlayTest, EachShadingRampScalesOrLightensTheFrame) {
  struct Case {
    const char* name;
    Ramp* ramp;
    float value;
    int expectedRed;  // of a frame whose red channel is 100
  };
  const Case cases[] = {
      {"fade held black", &fadeRamp, 0.0f, 0},
      {"fade half", &fadeRamp, 0.5f, 100 * 127 / 255},
      {"flash full", &flashRamp, 1.0f, 255},
      {"flash quarter", &flashRamp, 0.25f, 100 + 63},
      {"music just below zero", &musicRamp, -0.003f, 0},
      {"music half", &musicRamp, 0.5f, 100 * 127 / 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSequencer();
    *c.ramp = Ramp{1, c.value, 0.0f};
    DrawOver(0x00646432);
    EXPECT_NEAR(Channel(Pixel(renderer_.BackBuffer(), 5, 5), 16), c.expectedRed, 2);
  }
}

TEST_F(OverlayTest, StretchAtItsFastestWidensTheLeftTenthOfTheShownFrame) {
  // The shown frame: left half red, right half blue.
  D3DRECT left = {0, 0, kWidth / 2, kHeight};
  D3DRECT right = {kWidth / 2, 0, kWidth, kHeight};
  renderer_.Viewport()->Clear2(1, &left, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0);
  renderer_.Viewport()->Clear2(1, &right, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0);
  renderer_.Present();
  stretchRamp = Ramp{1, 0.1f, 0.0f};
  DrawOver(0x0000FF00);  // the effect's own picture is replaced by the copy
  EXPECT_EQ(Pixel(renderer_.BackBuffer(), kWidth - 1, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(renderer_.BackBuffer(), 0, kHeight - 1), 0xFF0000u);
}

TEST_F(OverlayTest, ZoomCopiesTheCentreOfTheShownFrame) {
  // The shown frame: a blue border one pixel wide round a white centre.
  D3DRECT all = {0, 0, kWidth, kHeight};
  D3DRECT centre = {8, 8, kWidth - 8, kHeight - 8};
  renderer_.Viewport()->Clear2(1, &all, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0);
  renderer_.Viewport()->Clear2(1, &centre, D3DCLEAR_TARGET, 0x00FFFFFF, 1.0f, 0);
  renderer_.Present();
  zoomRamp = Ramp{1, 0.4f, 0.0f};  // the centre 39.2 % fills the screen: no border left
  DrawOver(0x00000000);
  EXPECT_EQ(Pixel(renderer_.BackBuffer(), 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(renderer_.BackBuffer(), kWidth - 1, kHeight - 1), 0xFFFFFFu);
}

// Slowing down, both ramps enlarge the frame being drawn, not the one shown last: the new
// picture comes through at once instead of a frozen copy of the old.
TEST_F(OverlayTest, SlowingZoomAndWideningEnlargeTheNewFrame) {
  struct Case {
    const char* name;
    Ramp* ramp;
    float value;
    int x, y;  // a pixel the enlarged centre (zoom) or left part (widening) covers
  };
  const Case cases[] = {
      {"zoom slowing", &zoomRamp, 0.4f, 0, 0},
      {"widening slowing", &stretchRamp, 0.1f, kWidth - 1, kHeight - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSequencer();
    // The shown frame is blue all over.
    D3DRECT all = {0, 0, kWidth, kHeight};
    renderer_.Viewport()->Clear2(1, &all, D3DCLEAR_TARGET, 0x000000FF, 1.0f, 0);
    renderer_.Present();
    *c.ramp = Ramp{1, c.value, 0.04f};
    // The new frame: green at the centre and at the left edge, red elsewhere.
    ASSERT_EQ(renderer_.Device()->BeginScene(), D3D_OK);
    renderer_.Viewport()->Clear2(1, &all, D3DCLEAR_TARGET, 0x00FF0000, 1.0f, 0);
    D3DRECT centre = {kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4};
    D3DRECT edge = {0, 0, kWidth / 8, kHeight};
    renderer_.Viewport()->Clear2(1, &centre, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0);
    renderer_.Viewport()->Clear2(1, &edge, D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0);
    DrawFadeOverlay();
    renderer_.Device()->EndScene();
    EXPECT_EQ(Pixel(renderer_.BackBuffer(), c.x, c.y), 0x00FF00u);
  }
}
