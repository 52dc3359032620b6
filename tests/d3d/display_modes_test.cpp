// Mode lists, the mode set and remembered, and the set-up steps a display can refuse.
#include <gtest/gtest.h>

#include <tuple>

#include "d3d/fake_display.h"
#include "platform/d3d/sdl_display.h"

namespace {

using d3d_test::FakeDisplayScope;
using platform::display::ModeInfo;

using ModeTuple = std::tuple<DWORD, DWORD, DWORD, DWORD>;

// The context must point to a vector of ModeTuple, since the cast is unchecked. Returning
// DDENUMRET_OK keeps the enumeration going, so the vector ends up with the modes in the order they
// were reported.
HRESULT Collect(DDSURFACEDESC2* mode, void* context) {
  static_cast<std::vector<ModeTuple>*>(context)->emplace_back(
      mode->width, mode->height, mode->pixelFormat.rgbBitCount, mode->refreshRate);
  return DDENUMRET_OK;
}

TEST(DisplayModes, EnumerationListsEveryRefreshRateAndEveryDepth) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  // CreateDirectDraw4 reports failure as null, and the next call goes through the pointer, so the
  // test has to stop here.
  ASSERT_NE(draw, nullptr);
  std::vector<ModeTuple> modes;
  EXPECT_EQ(draw->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &modes, Collect), DD_OK);
  // This is the fake display's default list in its own order; comparing whole vectors makes a
  // changed order fail as well as a missing mode.
  const std::vector<ModeTuple> expected = {{640, 480, 16, 60}, {640, 480, 32, 60},
                                           {640, 480, 32, 75}, {640, 480, 32, 85},
                                           {320, 200, 8, 70},  {800, 600, 32, 60}};
  EXPECT_EQ(modes, expected);

  // Without refresh rates a mode is listed once.
  modes.clear();
  draw->EnumDisplayModes(0, nullptr, &modes, Collect);
  // Of the six modes, 640 x 480 at 32 bits appears at 60, 75 and 85 Hz. Those three fold into one,
  // which leaves 6 - 2 = 4.
  EXPECT_EQ(modes.size(), 4u);
  draw->Release();
}

TEST(DisplayModes, CallbackCancelStopsEnumeration) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  int calls = 0;
  draw->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &calls, [](DDSURFACEDESC2*, void* context) {
    // The counter behind the context goes 1, 2, and the second call cancels, so the other four of
    // the six modes must not reach the callback.
    return ++*static_cast<int*>(context) == 2 ? DDENUMRET_CANCEL : DDENUMRET_OK;
  });
  EXPECT_EQ(calls, 2);
  draw->Release();
}

TEST(DisplayModes, SetDisplayModeAcceptsOnlyOfferedModesAndIsRemembered) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  ASSERT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  // Each of these misses the fake's list in a different way: 1024 x 768 is the desktop but is not
  // offered, 800 x 600 is offered only at 32 bits, and 640 x 480 at 32 bits has 60, 75 and 85 Hz
  // but not 70.
  EXPECT_EQ(draw->SetDisplayMode(1024, 768, 32, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(draw->SetDisplayMode(800, 600, 16, 0, 0), DDERR_INVALIDMODE);
  EXPECT_EQ(draw->SetDisplayMode(640, 480, 32, 70, 0), DDERR_INVALIDMODE);

  DDSURFACEDESC2 mode{};
  draw->GetDisplayMode(&mode);  // nothing set yet: the desktop
  EXPECT_EQ(std::tuple(mode.width, mode.height, mode.pixelFormat.rgbBitCount),
            std::tuple(1024u, 768u, 32u));

  // A refresh rate of 0 asks for no particular rate, so the mode listed at 60 Hz matches.
  ASSERT_EQ(draw->SetDisplayMode(640, 480, 16, 0, 0), DD_OK);
  draw->GetDisplayMode(&mode);
  EXPECT_EQ(std::tuple(mode.width, mode.height, mode.pixelFormat.rgbBitCount),
            std::tuple(640u, 480u, 16u));
  // The mask shows the 5-6-5 layout: red is the top five bits of the 16.
  EXPECT_EQ(mode.pixelFormat.rBitMask, 0xF800u);

  draw->RestoreDisplayMode();
  draw->GetDisplayMode(&mode);
  EXPECT_EQ(mode.width, 1024u);
  draw->Release();
}

TEST(DisplayModes, EightBitDesktopIsReportedAsIs) {
  FakeDisplayScope scope;
  // The installed display reads the same state object, so a change made after the scope was built
  // still takes effect.
  scope.state->desktop = {800, 600, 8, 60};
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  DDSURFACEDESC2 mode{};
  draw->GetDisplayMode(&mode);
  EXPECT_EQ(mode.pixelFormat.rgbBitCount, 8u);
  // The windowed surfaces can still be made; only a device refuses a palettized target.
  DDSURFACEDESC2 primary = d3d_test::Describe(DDSCAPS_PRIMARYSURFACE);
  IDirectDrawSurface4* surface = nullptr;
  EXPECT_EQ(draw->CreateSurface(&primary, &surface, nullptr), DD_OK);
  // This also sets the pointer back to null, so it can be used again for the off-screen surface.
  d3d_test::SafeRelease(surface);
  // Describe sets no pixel format here, so the refusal expected from CreateDevice depends on the
  // surface taking its 8 bits from the desktop.
  DDSURFACEDESC2 back = d3d_test::Describe(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 64, 48);
  ASSERT_EQ(draw->CreateSurface(&back, &surface, nullptr), DD_OK);
  IDirect3D3* d3d = nullptr;
  draw->QueryInterface(&d3d);
  IDirect3DDevice3* device = nullptr;
  EXPECT_EQ(d3d->CreateDevice(IID_IDirect3DRGBDevice, surface, &device, nullptr),
            DDERR_INVALIDPIXELFORMAT);
  d3d->Release();
  d3d_test::SafeRelease(surface);
  draw->Release();
}

TEST(DisplayModes, CooperativeLevelCombinations) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  // Full screen without exclusive, normal together with exclusive, and no level at all are the
  // three refused combinations. The plain normal level that follows is accepted and stays in force
  // for the flip chain.
  EXPECT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_FULLSCREEN), DDERR_INVALIDPARAMS);
  EXPECT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL | DDSCL_EXCLUSIVE),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(draw->SetCooperativeLevel(nullptr, 0), DDERR_INVALIDPARAMS);
  EXPECT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  // A flip chain needs exclusive full screen.
  DDSURFACEDESC2 chain =
      d3d_test::Describe(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
  // Describe flags only the caps and the size, so the back buffer count needs its own flag to be
  // counted as given.
  chain.flags |= DDSD_BACKBUFFERCOUNT;
  chain.backBufferCount = 1;
  IDirectDrawSurface4* surface = nullptr;
  EXPECT_EQ(draw->CreateSurface(&chain, &surface, nullptr), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(surface, nullptr);
  draw->Release();
}

TEST(DisplayModes, EveryRefusedStepFailsTheFullScreenSetUpThere) {
  for (const char* step :
       {"DirectDrawCreate", "QueryInterface", "SetCooperativeLevel", "SetDisplayMode",
        "CreateSurface", "AddAttachedSurface", "CreateDevice", "CreateViewport"}) {
    SCOPED_TRACE(step);
    // A new scope for each step keeps the refusals from adding up. It is declared before the rig,
    // so the rig releases its objects while the fake display is still installed.
    FakeDisplayScope scope;
    // The name must be exactly the one the set-up asks Refuses about; a name that nobody asks
    // about refuses nothing, and the rig would then succeed.
    scope.state->refused = {step};
    d3d_test::FullScreenRig rig;
    EXPECT_TRUE(FAILED(rig.result));
  }
  // The control run: with nothing refused the same rig succeeds, so the failures above come from
  // the refusals.
  FakeDisplayScope scope;
  d3d_test::FullScreenRig rig;
  EXPECT_EQ(rig.result, DD_OK);
}

TEST(DisplayModes, RefusedClipper) {
  FakeDisplayScope scope;
  scope.state->refused = {"CreateClipper"};
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  // Starting from a non-null value shows that the failing call itself clears the pointer; starting
  // from null would prove nothing.
  IDirectDrawClipper* clipper = reinterpret_cast<IDirectDrawClipper*>(1);
  EXPECT_TRUE(FAILED(draw->CreateClipper(0, &clipper, nullptr)));
  EXPECT_EQ(clipper, nullptr);
  draw->Release();
}

// The display's own modes come first, in their order, then the missing size and depth pairs with
// refresh rate 0. An own mode of the same size and depth suppresses the addition at whatever rate:
// 640 x 480 is added only at 16 bits.
TEST(SdlDisplayModes, CommonModesAreAddedWhereMissingAndOwnModesKept) {
  const std::vector<ModeInfo> own = {{1920, 1080, 32, 60}, {640, 480, 32, 60}, {640, 480, 32, 75}};
  const std::vector<ModeInfo> all = platform::d3d::WithCommonModes(own);
  std::vector<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>> got;
  for (const ModeInfo& m : all) got.emplace_back(m.width, m.height, m.bitsPerPixel, m.refreshRate);
  // The wide sizes up to the display's own largest: 1280 x 720 and 1920 x 1080 (its own at 32).
  const decltype(got) expected = {{1920, 1080, 32, 60}, {640, 480, 32, 60}, {640, 480, 32, 75},
                                  {640, 480, 16, 0},    {800, 600, 16, 0},  {800, 600, 32, 0},
                                  {1024, 768, 16, 0},   {1024, 768, 32, 0}, {1280, 720, 16, 0},
                                  {1280, 720, 32, 0},   {1920, 1080, 16, 0}};
  EXPECT_EQ(got, expected);
}

TEST(SdlDisplayModes, WideModesOnlyWhereTheDisplayIsThatLarge) {
  struct Case {
    std::vector<ModeInfo> own;
    size_t wideSizes;  // how many of 1280 x 720, 1920 x 1080, 2560 x 1440, 3840 x 2160
  };
  const Case cases[] = {
      {{{1024, 768, 32, 60}}, 0},
      {{{1280, 1024, 32, 60}}, 1},
      {{{1600, 1200, 16, 60}, {2560, 1000, 32, 60}}, 1},  // no single mode covers 1920 x 1080
      {{{2560, 1600, 32, 60}}, 3},
      {{{3840, 2400, 32, 60}}, 4},
  };
  for (const Case& c : cases) {
    size_t wide = 0;
    for (const ModeInfo& m : platform::d3d::WithCommonModes(c.own)) {
      // Only 16:9 sizes pass, for example 1280 * 9 = 720 * 16 = 11520. Rate 0 marks the added
      // modes, as the own modes here all run at 60 Hz.
      wide += m.width * 9 == m.height * 16 && m.refreshRate == 0;
    }
    // Each wide size is added at 16 and at 32 bits, hence the factor of two. None of the own modes
    // is itself one of the wide sizes, so no addition is suppressed.
    EXPECT_EQ(wide, 2 * c.wideSizes) << c.own.back().width << "x" << c.own.back().height;
  }
}

TEST(SdlDisplayModes, TwentyFourBitFormatsCountAsThirtyTwo) {
  EXPECT_EQ(platform::d3d::ModeBitsOf(SDL_PIXELFORMAT_RGB888), 32u);  // 24 bits in SDL's terms
  EXPECT_EQ(platform::d3d::ModeBitsOf(SDL_PIXELFORMAT_RGB24), 32u);
  EXPECT_EQ(platform::d3d::ModeBitsOf(SDL_PIXELFORMAT_ARGB8888), 32u);
  EXPECT_EQ(platform::d3d::ModeBitsOf(SDL_PIXELFORMAT_RGB565), 16u);
  EXPECT_EQ(platform::d3d::ModeBitsOf(SDL_PIXELFORMAT_INDEX8), 8u);
}

TEST(SdlDisplayModes, FramesAreFittedWithTheirAspectKept) {
  struct Case {
    int fw, fh, ow, oh;
    SDL_Rect expected;
  };
  const Case cases[] = {
      {640, 480, 1920, 1080, {240, 0, 1440, 1080}},  // pillar-boxed
      {640, 480, 640, 480, {0, 0, 640, 480}},        // exact
      {800, 600, 800, 1000, {0, 200, 800, 600}},     // letter-boxed
      {640, 480, 624, 441, {18, 0, 588, 441}},       // a client area a little smaller
      {640, 480, 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The tighter side sets the scale and the rest is split evenly. For 640 x 480 in 624 x 441,
    // the full width would need 468 rows, so the height decides: 441 * 4 / 3 = 588 wide, and (624
    // - 588) / 2 = 18 on the left. An empty output gives an empty rectangle.
    const SDL_Rect r = platform::d3d::FitKeepingAspect(c.fw, c.fh, c.ow, c.oh);
    EXPECT_EQ(std::tie(r.x, r.y, r.w, r.h),
              std::tie(c.expected.x, c.expected.y, c.expected.w, c.expected.h))
        << c.ow << "x" << c.oh;
  }
}

TEST(HeadlessDisplay, FixedModesAndDesktop) {
  platform::d3d::HeadlessDisplay headless;
  const std::vector<ModeInfo> modes = headless.Modes();
  // The checks below index up to 13, so a shorter list must end the test here.
  ASSERT_EQ(modes.size(), 14u);
  EXPECT_EQ(std::tuple(modes[0].width, modes[0].bitsPerPixel), std::tuple(640u, 16u));
  EXPECT_EQ(std::tuple(modes[6].width, modes[6].height, modes[6].bitsPerPixel),
            std::tuple(1280u, 720u, 16u));
  EXPECT_EQ(std::tuple(modes[13].width, modes[13].height, modes[13].bitsPerPixel),
            std::tuple(3840u, 2160u, 32u));
  const ModeInfo desktop = headless.DesktopMode();
  EXPECT_EQ(std::tuple(desktop.width, desktop.height, desktop.bitsPerPixel),
            std::tuple(3840u, 2160u, 32u));
  EXPECT_TRUE(headless.HasHardwareDevice());
}

}  // namespace
