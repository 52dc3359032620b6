// The texture creation frame against a DirectDraw object that can pad its rows, keep drawing, or
// refuse any step, and the dispatch of picture formats.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/options.h"
#include "render/picture_loaders.h"

namespace {

// Runs the renderer's CreateTexture against fake DirectDraw objects and checks the surface it asks
// for, the rows it fills and the references it gives back. A test sets FakeDirectDraw::next first,
// because CreateSurface copies that behaviour into the new FakeSurface. The frame then locks the
// surface, lets a callback fill the rows and keeps surface and texture in the slot numbered
// textureCount. The fakes count references but never free themselves, so a surface can be
// inspected even after the frame has released it.
constexpr uint8_t kPadding = 0xEE;

// Lives inside its FakeSurface, so Release only counts down and deletes nothing. The starting 1 is
// the surface's own reference.
struct FakeTexture : IDirect3DTexture2 {
  int references = 1;
  DWORD AddRef() override { return static_cast<DWORD>(++references); }
  DWORD Release() override { return static_cast<DWORD>(--references); }
};

// What the next surface does; set before the frame runs.
struct SurfaceBehaviour {
  // Extra bytes at the end of each row, which make the pitch differ from the row width.
  int paddingBytes = 0;
  // Number of Lock calls that answer DDERR_WASSTILLDRAWING before lockResult counts.
  int stillDrawingLocks = 0;
  HRESULT lockResult = DD_OK;
  HRESULT queryResult = DD_OK;
  // Makes the pitch one byte less than a row needs and overrides paddingBytes.
  bool shortPitch = false;
};

struct FakeSurface : IDirectDrawSurface4 {
  FakeSurface(const DDSURFACEDESC2& description, SurfaceBehaviour behaviour)
      : behaviour(behaviour),
        width(static_cast<int>(description.width)),
        height(static_cast<int>(description.height)),
        bytesPerPixel(description.pixelFormat.rgbBitCount <= 8 ? 1 : 2) {
    // Width 3 at 16 bits with 6 bytes of padding gives a pitch of 12.
    pitch = width * bytesPerPixel + behaviour.paddingBytes;
    if (behaviour.shortPitch) pitch = width * bytesPerPixel - 1;
    // A pitch of zero or less still gets one byte a row, because a negative value cast to size_t
    // would ask for a huge buffer.
    pixels.assign(static_cast<size_t>(pitch > 0 ? pitch : 1) * height, kPadding);
  }

  DWORD AddRef() override { return static_cast<DWORD>(++references); }
  DWORD Release() override { return static_cast<DWORD>(--references); }
  HRESULT QueryInterface(IDirect3DTexture2** out) override {
    if (FAILED(behaviour.queryResult)) return behaviour.queryResult;
    // The caller gets a reference of its own, as COM requires: the count goes from 1 to 2 and
    // drops back when the caller releases it.
    texture.AddRef();
    *out = &texture;
    return DD_OK;
  }
  HRESULT Lock(RECT* /*rect*/, DDSURFACEDESC2* description, DWORD flags, void*) override {
    ++locks;
    lockFlags = flags;
    // Busy answers come first and use up the counter, so a case can be busy once and then fail for
    // good.
    if (behaviour.stillDrawingLocks > 0) {
      --behaviour.stillDrawingLocks;
      return DDERR_WASSTILLDRAWING;
    }
    if (FAILED(behaviour.lockResult)) return behaviour.lockResult;
    description->pitch = pitch;
    description->surface = pixels.data();
    return DD_OK;
  }
  HRESULT Unlock(RECT*) override {
    ++unlocks;
    return DD_OK;
  }
  HRESULT GetAttachedSurface(DDSCAPS2*, IDirectDrawSurface4**) override {
    return DDERR_UNSUPPORTED;
  }
  HRESULT AddAttachedSurface(IDirectDrawSurface4*) override { return DDERR_UNSUPPORTED; }
  HRESULT SetClipper(IDirectDrawClipper*) override { return DDERR_UNSUPPORTED; }
  HRESULT SetPalette(IDirectDrawPalette*) override { return DDERR_UNSUPPORTED; }
  HRESULT GetSurfaceDesc(DDSURFACEDESC2*) override { return DDERR_UNSUPPORTED; }
  HRESULT Flip(IDirectDrawSurface4*, DWORD) override { return DDERR_UNSUPPORTED; }
  HRESULT Blt(RECT*, IDirectDrawSurface4*, RECT*, DWORD, void*) override {
    return DDERR_UNSUPPORTED;
  }
  HRESULT IsLost() override { return DD_OK; }
  HRESULT Restore() override { return DD_OK; }

  SurfaceBehaviour behaviour;
  int width, height, bytesPerPixel;
  LONG pitch = 0;
  std::vector<uint8_t> pixels;
  int references = 1;
  int locks = 0;
  int unlocks = 0;
  // Starts at a value that is not expected anywhere, so a 0 can only come from a Lock call.
  DWORD lockFlags = 0xFFFFFFFF;
  FakeTexture texture;
};

struct FakeDirectDraw : IDirectDraw4 {
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT QueryInterface(IDirect3D3**) override { return DDERR_UNSUPPORTED; }
  HRESULT EnumDisplayModes(DWORD, DDSURFACEDESC2*, void*, LPDDENUMMODESCALLBACK2) override {
    return DDERR_UNSUPPORTED;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD) override { return DDERR_UNSUPPORTED; }
  HRESULT SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override { return DDERR_UNSUPPORTED; }
  HRESULT RestoreDisplayMode() override { return DD_OK; }
  HRESULT GetDisplayMode(DDSURFACEDESC2*) override { return DDERR_UNSUPPORTED; }
  HRESULT CreateClipper(DWORD, IDirectDrawClipper**, void*) override { return DDERR_UNSUPPORTED; }
  HRESULT CreatePalette(DWORD, PALETTEENTRY*, IDirectDrawPalette**, void*) override {
    return DDERR_UNSUPPORTED;
  }
  HRESULT CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** out, void*) override {
    ++creates;
    // Copied so that a test can read it after CreateTexture has returned.
    lastDescription = *description;
    if (FAILED(createResult)) return createResult;
    surfaces.push_back(std::make_unique<FakeSurface>(*description, next));
    *out = surfaces.back().get();
    return DD_OK;
  }

  HRESULT createResult = DD_OK;
  SurfaceBehaviour next;
  int creates = 0;
  DDSURFACEDESC2 lastDescription = {};
  // Owns the surfaces through pointers, so the addresses held by the renderer stay valid when the
  // vector grows.
  std::vector<std::unique_ptr<FakeSurface>> surfaces;
};

// Zeroed first, because a test compares the whole structure with memcmp. Depths other than 8 get
// the 5-6-5 masks, with red in the top five bits.
DDPIXELFORMAT Format(DWORD bits) {
  DDPIXELFORMAT format = {};
  format.size = sizeof(format);
  if (bits == 8) {
    format.flags = DDPF_PALETTEINDEXED8 | DDPF_RGB;
  } else {
    format.flags = DDPF_RGB;
    format.rBitMask = 0xF800;
    format.gBitMask = 0x07E0;
    format.bBitMask = 0x001F;
  }
  format.rgbBitCount = bits;
  return format;
}

class TextureFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::GetOptions().headless = true;
    renderer = std::make_unique<Renderer>();
    renderer->directDraw4 = &directDraw;
  }
  void TearDown() override {
    renderer->directDraw4 = nullptr;  // the fake is not the renderer's to release
  }

  // Fills each pixel with its row and column so that misplaced rows show.
  uint32_t Create(int32_t width, int32_t height, DWORD bits, int* rowsFilled = nullptr) {
    // The lambda copies the pointer and not the count, so the increments reach the caller's
    // variable. Pixel 2 of row 1 becomes 18 at 8 bits and 0x102 at 16.
    return renderer->CreateTexture(width, height, Format(bits), [=](int32_t row, void* out) {
      if (rowsFilled != nullptr) ++*rowsFilled;
      for (int32_t x = 0; x < width; ++x) {
        if (bits == 8) {
          static_cast<uint8_t*>(out)[x] = static_cast<uint8_t>(row * 16 + x);
        } else {
          const uint16_t pixel = static_cast<uint16_t>(0x100 * row + x);
          std::memcpy(static_cast<uint8_t*>(out) + 2 * x, &pixel, 2);
        }
      }
    });
  }

  // Declared before renderer and so destroyed after it, which keeps the surfaces alive while the
  // renderer still holds pointers to them.
  FakeDirectDraw directDraw;
  std::unique_ptr<Renderer> renderer;
};

}  // namespace

TEST_F(TextureFrameTest, DescribesATextureAndFillsRowsTopDownByThePitch) {
  struct Case {
    DWORD bits;
    int padding;
  };
  for (const Case c : {Case{16, 0}, Case{16, 6}, Case{8, 0}, Case{8, 5}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, padding " << c.padding);
    directDraw.next.paddingBytes = c.padding;
    // The slot is the count before the call, so the four cases take slots 0 to 3.
    const int32_t slot = renderer->textureCount;
    ASSERT_EQ(Create(3, 2, c.bits), static_cast<uint32_t>(slot));
    EXPECT_EQ(renderer->textureCount, slot + 1);

    const DDSURFACEDESC2& d = directDraw.lastDescription;
    EXPECT_EQ(d.caps.caps, DDSCAPS_TEXTURE);
    EXPECT_EQ(d.flags & (DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT),
              DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT);
    EXPECT_EQ(d.width, 3u);
    EXPECT_EQ(d.height, 2u);
    const DDPIXELFORMAT expected = Format(c.bits);
    EXPECT_EQ(std::memcmp(&d.pixelFormat, &expected, sizeof(expected)), 0);

    FakeSurface& surface = *directDraw.surfaces.back();
    EXPECT_EQ(renderer->textureSurfaces[slot], &surface);
    EXPECT_EQ(renderer->textures[slot], &surface.texture);
    // Without a wait flag a busy surface answers DDERR_WASSTILLDRAWING, so the frame itself has to
    // repeat the lock.
    EXPECT_EQ(surface.lockFlags, 0u);
    EXPECT_EQ(surface.unlocks, 1);
    const int bytes = static_cast<int>(c.bits / 8);
    for (int y = 0; y < 2; ++y) {
      const uint8_t* row = surface.pixels.data() + y * surface.pitch;
      for (int x = 0; x < 3; ++x) {
        if (bytes == 1) {
          EXPECT_EQ(row[x], y * 16 + x);
        } else {
          uint16_t pixel;
          std::memcpy(&pixel, row + 2 * x, 2);
          EXPECT_EQ(pixel, 0x100 * y + x);
        }
      }
      // At 16 bits with 6 bytes of padding, bytes 6 to 11 of each row must be unchanged. A frame
      // that packed its rows would put row 1 there.
      for (int at = 3 * bytes; at < surface.pitch; ++at) EXPECT_EQ(row[at], kPadding) << at;
    }
  }
}

TEST_F(TextureFrameTest, LocksAgainWhileTheDeviceIsStillDrawing) {
  directDraw.next.stillDrawingLocks = 3;
  EXPECT_EQ(Create(2, 2, 16), 0u);
  // Three busy answers and the one that succeeds; only the granted lock is given back.
  EXPECT_EQ(directDraw.surfaces.back()->locks, 4);
  EXPECT_EQ(directDraw.surfaces.back()->unlocks, 1);
}

// The lost lock is busy once before it fails, so the loop that repeats a busy lock has to stop at
// a different error. Only the short pitch is found after a lock was granted, hence its single
// unlock.
TEST_F(TextureFrameTest, RefusedStepsTakeNoSlotAndKeepNothing) {
  struct Case {
    const char* what;
    HRESULT createResult;
    SurfaceBehaviour behaviour;
    int unlocks;  // a lock that was granted is given back
  };
  const Case cases[] = {
      {"surface refused", DDERR_OUTOFMEMORY, {}, 0},
      {"texture interface refused", DD_OK, {.queryResult = DDERR_GENERIC}, 0},
      {"lock lost", DD_OK, {.stillDrawingLocks = 1, .lockResult = DDERR_SURFACELOST}, 0},
      {"pitch shorter than a row", DD_OK, {.shortPitch = true}, 1},
  };
  // Starting at 5 means that an entry written in spite of a refusal would show at that index.
  renderer->textureCount = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    directDraw.createResult = c.createResult;
    directDraw.next = c.behaviour;
    int rowsFilled = 0;
    EXPECT_EQ(Create(4, 4, 16, &rowsFilled), kNoTexture);
    EXPECT_EQ(rowsFilled, 0);
    EXPECT_EQ(renderer->textureCount, 5);
    EXPECT_EQ(renderer->textureSurfaces[5], nullptr);
    EXPECT_EQ(renderer->textures[5], nullptr);
    // In the first case no surface exists yet, and back() on an empty vector would be undefined.
    if (SUCCEEDED(c.createResult)) {
      const FakeSurface& surface = *directDraw.surfaces.back();
      // The surface began with one reference, so 0 means the frame released it exactly once.
      EXPECT_EQ(surface.references, 0);
      EXPECT_EQ(surface.texture.references, 1);  // its own reference only: ours was given back
      EXPECT_EQ(surface.unlocks, c.unlocks);
    }
  }
  directDraw.createResult = DD_OK;
  directDraw.next = {};
  // The four refusals left slot 5 free, and the next success takes it.
  EXPECT_EQ(Create(4, 4, 16), 5u);
}

TEST_F(TextureFrameTest, NoSlotLeftMeansNoTexture) {
  renderer->textureCount = kMaxTextureSlots;
  EXPECT_EQ(Create(2, 2, 16), kNoTexture);
  // The full table is noticed before a surface is requested, so there is nothing to release.
  EXPECT_EQ(directDraw.creates, 0);
  EXPECT_EQ(renderer->textureCount, kMaxTextureSlots);
}

TEST_F(TextureFrameTest, FormatsOutsideTheTableLoadNothing) {
  for (int32_t format : {7, -1, 100}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(renderer->LoadTexture(nullptr, "any.tga", format), kNoTexture);
  }
  // An unknown format is turned down without creating a surface or using up a slot.
  EXPECT_EQ(directDraw.creates, 0);
  EXPECT_EQ(renderer->textureCount, 0);
}
