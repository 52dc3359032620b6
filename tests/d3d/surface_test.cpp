// Surfaces: creation in every format, lock pitch, palettes, the flip chain, stretching copies,
// presentation to the window and lost surfaces.
#include "platform/d3d/surface.h"

#include <gtest/gtest.h>

#include "d3d/fake_display.h"
#include "platform/clock/clock.h"
#include "platform/d3d/frame_observer.h"

namespace {

using d3d_test::Describe;
using d3d_test::FakeDisplayScope;
using d3d_test::FullScreenRig;
using d3d_test::PixelAt;
using d3d_test::SafeRelease;

// Fills the structure in member order, with its size first and a zero between flags and bit count.
// The masks say where each channel lies in a pixel.
DDPIXELFORMAT Rgb(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
  return DDPIXELFORMAT{sizeof(DDPIXELFORMAT), flags, 0, bits, r, g, b, a};
}

// Describe's flags are extended with DDSD_PIXELFORMAT because a description's members count only
// when their flag is set. The result is handed back unchecked, so callers that expect a refusal
// start with a null pointer and compare both.
HRESULT MakeTexture(IDirectDraw4* draw, const DDPIXELFORMAT& format, DWORD w, DWORD h,
                    IDirectDrawSurface4** out) {
  DDSURFACEDESC2 d = Describe(DDSCAPS_TEXTURE, w, h);
  d.flags |= DDSD_PIXELFORMAT;
  d.pixelFormat = format;
  return draw->CreateSurface(&d, out, nullptr);
}

TEST(Surfaces, TextureFormatsAreRecognisedByTheirMasks) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  struct Case {
    DDPIXELFORMAT format;
    HRESULT expected;
  };
  // The accepted layouts are 5-5-5, 5-6-5, 1-5-5-5 and 4-4-4-4 in 16 bits, and 8-bit palette
  // indices. The bit count alone decides nothing: the same 5-6-5 masks with red and blue exchanged
  // are refused, and so is an alpha flag whose alpha mask is zero.
  const Case cases[] = {
      {Rgb(DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0), DD_OK},
      {Rgb(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), DD_OK},
      {Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000), DD_OK},
      {Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000), DD_OK},
      {Rgb(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0), DD_OK},
      {Rgb(DDPF_RGB, 16, 0x1F, 0x7E0, 0xF800, 0), DDERR_INVALIDPIXELFORMAT},  // BGR order
      {Rgb(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0), DDERR_INVALIDPIXELFORMAT},
      {Rgb(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0), DDERR_INVALIDPIXELFORMAT},
  };
  for (const Case& c : cases) {
    IDirectDrawSurface4* surface = nullptr;
    EXPECT_EQ(MakeTexture(draw, c.format, 8, 4, &surface), c.expected) << c.format.rBitMask;
    // A refused creation must leave the pointer null, and a successful one must set it.
    EXPECT_EQ(surface != nullptr, c.expected == DD_OK);
    SafeRelease(surface);
  }
  IDirectDrawSurface4* surface = nullptr;
  // The 5-6-5 format was accepted above, so these two refusals can come only from the size: a
  // width of zero, and one of 4096.
  EXPECT_EQ(MakeTexture(draw, Rgb(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), 0, 4, &surface),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(MakeTexture(draw, Rgb(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), 4096, 4, &surface),
            DDERR_INVALIDPARAMS);
  draw->Release();
}

TEST(Surfaces, LockGivesAPaddedPitchAndTheRectangleOrigin) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  IDirectDrawSurface4* texture = nullptr;
  ASSERT_EQ(MakeTexture(draw, Rgb(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), 5, 3, &texture), DD_OK);
  DDSURFACEDESC2 whole{};
  ASSERT_EQ(texture->Lock(nullptr, &whole, 0, nullptr), DD_OK);
  // Five pixels of 2 bytes need 10, yet the pitch must be larger. Code that steps rows by width
  // times pixel size therefore goes wrong here and has to use the pitch.
  EXPECT_GT(whole.pitch, 5 * 2);
  EXPECT_EQ(whole.width, 5u);
  EXPECT_EQ(whole.pixelFormat.gBitMask, 0x7E0u);
  // A second lock while locked is refused; unlocking twice too.
  DDSURFACEDESC2 again{};
  EXPECT_EQ(texture->Lock(nullptr, &again, 0, nullptr), DDERR_SURFACEBUSY);
  // The address is kept past Unlock only to compare with the next lock's, never to be read
  // through.
  auto* base = static_cast<uint8_t*>(whole.surface);
  EXPECT_EQ(texture->Unlock(nullptr), DD_OK);
  EXPECT_EQ(texture->Unlock(nullptr), DDERR_NOTLOCKED);

  RECT part{2, 1, 4, 3};
  DDSURFACEDESC2 sub{};
  ASSERT_EQ(texture->Lock(&part, &sub, 0, nullptr), DD_OK);
  // A partial lock points at the rectangle's top left pixel: one row down, then 2 pixels of 2
  // bytes, so base + pitch + 4. This also shows that the pixels stay in place between locks.
  EXPECT_EQ(static_cast<uint8_t*>(sub.surface), base + whole.pitch + 2 * 2);
  texture->Unlock(nullptr);
  // The right edge of 6 passes the width of 5. Lock refuses such a rectangle, whereas Blt clamps
  // its source.
  RECT outside{3, 0, 6, 1};
  EXPECT_EQ(texture->Lock(&outside, &sub, 0, nullptr), DDERR_INVALIDPARAMS);
  texture->Release();
  draw->Release();
}

TEST(Surfaces, DepthBuffersStartAtOneAndOnlyPureDepthIsMade) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  // Both depths are read back as 32-bit floats: the description still reports the 16 or 24 bits
  // asked for, but the memory holds one float per pixel. Rows are stepped by the pitch in bytes
  // before the cast.
  for (DWORD bits : {16u, 24u}) {
    DDSURFACEDESC2 d = Describe(DDSCAPS_ZBUFFER, 3, 2);
    d.flags |= DDSD_PIXELFORMAT;
    d.pixelFormat = Rgb(DDPF_ZBUFFER, bits, bits == 16 ? 0xFFFF : 0xFFFFFF, 0, 0, 0);
    IDirectDrawSurface4* depth = nullptr;
    ASSERT_EQ(draw->CreateSurface(&d, &depth, nullptr), DD_OK);
    DDSURFACEDESC2 locked{};
    ASSERT_EQ(depth->Lock(nullptr, &locked, 0, nullptr), DD_OK);
    EXPECT_EQ(locked.pixelFormat.rgbBitCount, bits);
    for (int y = 0; y < 2; ++y) {
      const auto* row =
          reinterpret_cast<const float*>(static_cast<uint8_t*>(locked.surface) + y * locked.pitch);
      // 1.0 is the far end of the depth range, so a new buffer lets nearer pixels pass without
      // being cleared first.
      for (int x = 0; x < 3; ++x) EXPECT_EQ(row[x], 1.0f);
    }
    depth->Unlock(nullptr);
    depth->Release();
  }
  DDSURFACEDESC2 stencil = Describe(DDSCAPS_ZBUFFER, 3, 2);
  stencil.flags |= DDSD_PIXELFORMAT;
  // The depth mask covers 24 bits and the stencil mask the remaining 8; asking for the two
  // together is refused.
  stencil.pixelFormat = Rgb(DDPF_ZBUFFER | DDPF_STENCILBUFFER, 32, 0xFFFFFF, 0xFF000000, 0, 0);
  IDirectDrawSurface4* depth = nullptr;
  EXPECT_EQ(draw->CreateSurface(&stencil, &depth, nullptr), DDERR_INVALIDPIXELFORMAT);
  draw->Release();
}

TEST(Surfaces, PaletteEntriesRoundTripWithinRange) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  PALETTEENTRY entries[256];
  // Each channel follows its own rule, so a wrong index or two exchanged channels show up in the
  // values.
  for (int i = 0; i < 256; ++i) {
    entries[i] = {BYTE(i), BYTE(255 - i), BYTE(i / 2), 1};
  }
  IDirectDrawPalette* palette = nullptr;
  // Without the 8-bit flags no palette is made, even though the entries are good.
  EXPECT_EQ(draw->CreatePalette(0, entries, &palette, nullptr), DDERR_UNSUPPORTED);
  ASSERT_EQ(draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr),
            DD_OK);
  PALETTEENTRY got[4] = {};
  // Four entries from 100 on end at 103, so got[3].green is 255 - 103 = 152.
  ASSERT_EQ(palette->GetEntries(0, 100, 4, got), DD_OK);
  EXPECT_EQ(got[0].red, 100);
  EXPECT_EQ(got[3].green, 255 - 103);
  const PALETTEENTRY changed[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  // 254 + 2 = 256 reaches exactly the end of the table and is allowed. 255 + 2 = 257 goes one past
  // it and is refused further down.
  ASSERT_EQ(palette->SetEntries(0, 254, 2, changed), DD_OK);
  ASSERT_EQ(palette->GetEntries(0, 254, 2, got), DD_OK);
  EXPECT_EQ(got[1].blue, 6);
  EXPECT_EQ(palette->SetEntries(0, 255, 2, changed), DDERR_INVALIDPARAMS);
  // The array has room for 4 entries, so a request for 257 has to be refused before anything is
  // copied.
  EXPECT_EQ(palette->GetEntries(0, 0, 257, got), DDERR_INVALIDPARAMS);

  // Only a palettized surface takes a palette; it sees later changes.
  IDirectDrawSurface4* indexed = nullptr;
  IDirectDrawSurface4* rgb = nullptr;
  MakeTexture(draw, Rgb(DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0), 2, 2, &indexed);
  MakeTexture(draw, Rgb(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), 2, 2, &rgb);
  EXPECT_EQ(rgb->SetPalette(palette), DDERR_INVALIDPIXELFORMAT);
  ASSERT_EQ(indexed->SetPalette(palette), DD_OK);
  // The change comes after SetPalette, so the surface has to see the palette itself and not the
  // colours it had when attached.
  palette->SetEntries(0, 7, 1, changed);
  const raster::Texture view = platform::d3d::Surface::From(indexed)->TextureView();
  ASSERT_NE(view.palette, nullptr);
  // Entry 7 is now red 1, green 2, blue 3. The view packs it as 0xAARRGGBB with full alpha,
  // although the entry's fourth byte is 0.
  EXPECT_EQ(view.palette[7], 0xFF010203u);
  EXPECT_EQ(view.format, raster::PixelFormat::P8);
  palette->Release();  // the surface still holds it
  // The view is taken again after the test's own reference is gone, so only the one held by the
  // surface can keep the palette alive.
  EXPECT_EQ(platform::d3d::Surface::From(indexed)->TextureView().palette[7], 0xFF010203u);
  indexed->Release();
  rgb->Release();
  draw->Release();
}

TEST(Surfaces, FlipSwapsBuffersAndShowsTheFrontWhichKeepsTheFrameShownLast) {
  FakeDisplayScope scope;
  FullScreenRig rig(640, 480, 32);
  ASSERT_EQ(rig.result, DD_OK);
  d3d_test::FillSurface(rig.back, 0x00112233);
  int observed = 0;
  // The observer runs inside Flip, once for each frame shown, and captures a local counter. It
  // must be removed before that counter goes out of scope.
  const int id = platform::d3d::AddFrameObserver([&](const platform::display::Frame& frame) {
    ++observed;
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.bitsPerPixel, 32);
  });
  ASSERT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(PixelAt(rig.primary, 10, 10), 0x00112233u);
  EXPECT_EQ(PixelAt(rig.back, 10, 10), 0u);  // the old front
  ASSERT_EQ(scope.state->shown.size(), 1u);
  EXPECT_TRUE(scope.state->shown[0].fullScreen);
  EXPECT_EQ(scope.state->shown[0].window, rig.window);
  // rows[0] is the first byte of the picture. In a little-endian 32-bit pixel that is the lowest
  // one, here blue: 0x33 of 0x00112233.
  EXPECT_EQ(scope.state->shown[0].rows[0], 0x33);

  // Copying the front into the back buffer gives the frame shown last.
  d3d_test::FillSurface(rig.back, 0x00FFFFFF);
  ASSERT_EQ(rig.back->Blt(nullptr, rig.primary, nullptr, 0, nullptr), DD_OK);
  // The bottom right pixel shows that the copy reached the whole 640 by 480 surface.
  EXPECT_EQ(PixelAt(rig.back, 639, 479), 0x00112233u);
  EXPECT_EQ(observed, 1);  // a copy into the back buffer is not shown

  EXPECT_EQ(rig.back->Flip(nullptr, 0), DDERR_UNSUPPORTED);  // only the front flips
  platform::d3d::RemoveFrameObserver(id);
  // With the observer removed, this flip leaves the count at 1.
  rig.primary->Flip(nullptr, 0);
  EXPECT_EQ(observed, 1);
}

TEST(Surfaces, PresentingMovesTheVirtualClockByOneFrameOnceTheDeviceDraws) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  // At 50 frames a second each presented frame is worth 1000 / 50 = 20 ms, whatever time the test
  // really takes.
  platform::clock::UseVirtualClock(50);
  int shown = 0;
  uint64_t seenAt = 0;
  const int id = platform::d3d::AddFrameObserver([&](const platform::display::Frame&) {
    ++shown;
    // The frame count is read while the frame is being shown, which later tells whether the clock
    // moved before or after the observers ran.
    seenAt = platform::clock::FramesPresented();
  });
  // The set-up's clearing flips are shown but take no time: the first drawn frame is at 0 ms.
  rig.primary->Flip(nullptr, 0);
  rig.primary->Flip(nullptr, 0);
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(platform::clock::FramesPresented(), 0u);
  EXPECT_EQ(platform::clock::NowMs(), 0u);

  // A BeginScene and EndScene pair is what starts the count. From the first pair on flips take
  // time: two frames give 2 × 20 = 40 ms, and the later flip without a scene makes it 60.
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_EQ(rig.device->BeginScene(), D3D_OK);
    ASSERT_EQ(rig.device->EndScene(), D3D_OK);
    rig.primary->Flip(nullptr, 0);
  }
  EXPECT_EQ(platform::clock::FramesPresented(), 2u);
  // While the second drawn frame was shown, only the first had been counted.
  EXPECT_EQ(seenAt, 1u);  // observers run before the clock moves
  EXPECT_EQ(platform::clock::NowMs(), 40u);
  rig.primary->Flip(nullptr, 0);  // a frame without a scene of its own still takes its time
  EXPECT_EQ(platform::clock::NowMs(), 60u);
  platform::d3d::RemoveFrameObserver(id);
  // The clock is shared by the whole process, so it is put back for the tests that follow.
  platform::clock::Reset();
}

TEST(Surfaces, BltStretchesByNearestNeighbourAndClampsTheSource) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
  const DDPIXELFORMAT x888 = Rgb(DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  // Makes a plain 32-bit surface. This format is refused for textures but allowed here. A failure
  // gives null, which the assertions after the two calls catch.
  auto plain = [&](DWORD w, DWORD h) {
    DDSURFACEDESC2 d = Describe(DDSCAPS_OFFSCREENPLAIN, w, h);
    d.flags |= DDSD_PIXELFORMAT;
    d.pixelFormat = x888;
    IDirectDrawSurface4* s = nullptr;
    draw->CreateSurface(&d, &s, nullptr);
    return s;
  };
  IDirectDrawSurface4* small = plain(2, 2);
  IDirectDrawSurface4* big = plain(4, 4);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(big, nullptr);
  DDSURFACEDESC2 d{};
  small->Lock(nullptr, &d, 0, nullptr);
  const uint32_t colors[2][2] = {{1, 2}, {3, 4}};
  for (int y = 0; y < 2; ++y) {
    // Rows are copied one at a time, 2 pixels of 4 bytes each, because the pitch may be longer
    // than 8 bytes.
    std::memcpy(static_cast<uint8_t*>(d.surface) + y * d.pitch, colors[y], 8);
  }
  small->Unlock(nullptr);

  ASSERT_EQ(big->Blt(nullptr, small, nullptr, 0, nullptr), DD_OK);
  // Destination x reads source column x * 2 / 4, rounded down: 0, 0, 1, 1. Rows go the same way,
  // so each source pixel becomes a 2 by 2 block.
  const uint32_t expected[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(big, x, y), expected[y][x]) << x << "," << y;
  }
  // A source rectangle past the source is clamped: only pixel (1, 1) remains, over everything.
  RECT beyond{1, 1, 9, 9};
  // {1, 1, 9, 9} is cut to {1, 1, 2, 2}, the single pixel with value 4.
  ASSERT_EQ(big->Blt(nullptr, small, &beyond, 0, nullptr), DD_OK);
  EXPECT_EQ(PixelAt(big, 0, 0), 4u);
  EXPECT_EQ(PixelAt(big, 3, 3), 4u);
  // A destination partly outside is clipped without shifting the mapping.
  RECT shifted{-2, 0, 2, 4};
  // The rectangle is 4 wide and starts at -2, so screen column 0 is its third column and reads
  // source column 2 * 2 / 4 = 1, value 2. Had the mapping restarted at the clipped edge, it would
  // read 1.
  ASSERT_EQ(big->Blt(&shifted, small, nullptr, 0, nullptr), DD_OK);
  EXPECT_EQ(PixelAt(big, 0, 0), 2u);
  EXPECT_EQ(PixelAt(big, 1, 2), 4u);
  EXPECT_EQ(PixelAt(big, 2, 0), 4u);  // untouched
  RECT empty{5, 5, 9, 9};
  // Clamping leaves nothing of a source that starts at 5 in a 2 by 2 surface, and an empty source
  // is an error.
  EXPECT_EQ(big->Blt(nullptr, small, &empty, 0, nullptr), DDERR_INVALIDPARAMS);

  // Surfaces of different formats do not mix.
  DDSURFACEDESC2 d565 = Describe(DDSCAPS_OFFSCREENPLAIN, 2, 2);
  d565.flags |= DDSD_PIXELFORMAT;
  d565.pixelFormat = Rgb(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0);
  IDirectDrawSurface4* narrow = nullptr;
  draw->CreateSurface(&d565, &narrow, nullptr);
  EXPECT_EQ(big->Blt(nullptr, narrow, nullptr, 0, nullptr), DDERR_INVALIDPIXELFORMAT);
  narrow->Release();
  small->Release();
  big->Release();
  draw->Release();
}

TEST(Surfaces, BltIntoTheWindowedPrimaryShowsTheSourceInTheClippersWindow) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  ASSERT_EQ(draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
  DDSURFACEDESC2 p = Describe(DDSCAPS_PRIMARYSURFACE);
  IDirectDrawSurface4* primary = nullptr;
  ASSERT_EQ(draw->CreateSurface(&p, &primary, nullptr), DD_OK);
  DDSURFACEDESC2 primaryDesc{};
  primary->GetSurfaceDesc(&primaryDesc);
  // The description gave no size, so the primary takes its width from the display.
  EXPECT_EQ(primaryDesc.width, 1024u);  // the desktop's
  IDirectDrawClipper* clipper = nullptr;
  ASSERT_EQ(draw->CreateClipper(0, &clipper, nullptr), DD_OK);
  // The handle is a made-up value that is only passed along and compared; no window stands behind
  // it.
  HWND window = reinterpret_cast<HWND>(0x77);
  clipper->SetHWnd(0, window);
  primary->SetClipper(clipper);
  // The primary must keep its own reference, since the Blt below still finds the window through
  // this clipper.
  clipper->Release();

  DDSURFACEDESC2 b = Describe(DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, 320, 240);
  IDirectDrawSurface4* back = nullptr;
  ASSERT_EQ(draw->CreateSurface(&b, &back, nullptr), DD_OK);
  d3d_test::FillSurface(back, 0x00ABCDEF);
  RECT source{0, 0, 320, 240};
  // The target is 312 by 230, smaller than the source. The display is still given the full 320 by
  // 240 picture and the window to show it in, so fitting it there is left to the display.
  RECT dest{100, 50, 412, 280};  // a client area a little smaller, on screen
  ASSERT_EQ(primary->Blt(&dest, back, &source, 0, nullptr), DD_OK);
  ASSERT_EQ(scope.state->shown.size(), 1u);
  const d3d_test::ShownFrame& shown = scope.state->shown[0];
  EXPECT_EQ(shown.window, window);
  EXPECT_FALSE(shown.fullScreen);
  EXPECT_EQ(std::tuple(shown.width, shown.height), std::tuple(320, 240));
  // The screen holds the picture too, where it was put.
  EXPECT_EQ(PixelAt(primary, 100, 50), 0x00ABCDEFu);
  // One pixel left of the target stays black, so the copy kept to its rectangle.
  EXPECT_EQ(PixelAt(primary, 99, 50), 0u);
  back->Release();
  primary->Release();
  draw->Release();
}

TEST(Surfaces, LostSurfacesRefuseFlipAndBltUntilRestored) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  // Marking the front as lost takes the back buffer with it. Flip and Blt then fail before
  // anything reaches the display, and Restore on the front brings both back.
  platform::d3d::Surface::From(rig.primary)->MarkLost();
  EXPECT_EQ(rig.primary->IsLost(), DDERR_SURFACELOST);
  EXPECT_EQ(rig.back->IsLost(), DDERR_SURFACELOST);  // the whole chain
  EXPECT_EQ(rig.primary->Flip(nullptr, 0), DDERR_SURFACELOST);
  EXPECT_EQ(rig.back->Blt(nullptr, rig.primary, nullptr, 0, nullptr), DDERR_SURFACELOST);
  EXPECT_TRUE(scope.state->shown.empty());
  ASSERT_EQ(rig.primary->Restore(), DD_OK);
  EXPECT_EQ(rig.back->IsLost(), DD_OK);
  EXPECT_EQ(rig.primary->Flip(nullptr, 0), DD_OK);
  EXPECT_EQ(scope.state->shown.size(), 1u);
}

TEST(Surfaces, ReferenceCountsAreSharedAcrossInterfaces) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  IDirect3D3* d3d = nullptr;
  ASSERT_EQ(draw->QueryInterface(&d3d), DD_OK);
  // QueryInterface adds to the same count that AddRef uses, and releasing through either interface
  // lowers it: 1, 2, 3, then 2 after d3d's release.
  EXPECT_EQ(draw->AddRef(), 3u);  // draw's own, the query's and this one
  EXPECT_EQ(d3d->Release(), 2u);
  IDirectDrawSurface4* texture = nullptr;
  MakeTexture(draw, Rgb(DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0), 4, 4, &texture);
  IDirect3DTexture2* asTexture = nullptr;
  ASSERT_EQ(texture->QueryInterface(&asTexture), DD_OK);
  EXPECT_EQ(asTexture->Release(), 1u);
  // The object goes when the count reaches 0, whichever interface was released last.
  EXPECT_EQ(texture->Release(), 0u);
  // Two references were left before the texture was made, and two releases end the count, so the
  // texture left none behind on the draw object.
  EXPECT_EQ(draw->Release(), 1u);
  EXPECT_EQ(draw->Release(), 0u);
}

}  // namespace
