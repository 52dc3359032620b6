// A display for the object model's tests: chosen modes and desktop, a hardware kind or not,
// refused set-up steps, optional depth formats of its own, and a record of the frames shown.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/d3d/depth_format_list.h"
#include "platform/d3d/display.h"

namespace d3d_test {

// Holds a copy of the pixels, so a test can still inspect a frame after the program has drawn over
// or freed the original.
struct ShownFrame {
  HWND window;
  bool fullScreen;
  int width, height, bitsPerPixel;
  std::vector<uint8_t> rows;  // width * bytes per pixel per row, no padding
};

// Shared by the test and the installed display. The display's methods read it afresh on each call,
// so a test may change a field at any point and the next call sees it.
struct FakeDisplayState {
  std::vector<platform::display::ModeInfo> modes = {{640, 480, 16, 60}, {640, 480, 32, 60},
                                                    {640, 480, 32, 75}, {640, 480, 32, 85},
                                                    {320, 200, 8, 70},  {800, 600, 32, 60}};
  // Deliberately absent from the default modes: setting it through SetDisplayMode is refused, and
  // reading it back can't be confused with a mode that was set.
  platform::display::ModeInfo desktop = {1024, 768, 32, 60};
  bool hardware = true;
  bool showsFrames = true;  // false: a display that looks at no pixel, as the headless one
  // Names of set-up steps to fail, matched exactly.
  std::set<std::string> refused;
  // Unset means the two default formats; a list that is set but empty means the display offers
  // none.
  std::optional<std::vector<DDPIXELFORMAT>> depthFormats;
  // Oldest first; the display only appends, so a test that wants a fresh count clears it itself.
  std::vector<ShownFrame> shown;
};

class FakeDisplay final : public platform::display::Display, public platform::d3d::DepthFormatList {
 public:
  explicit FakeDisplay(std::shared_ptr<FakeDisplayState> s) : state(std::move(s)) {}
  std::vector<platform::display::ModeInfo> Modes() override { return state->modes; }
  platform::display::ModeInfo DesktopMode() override { return state->desktop; }
  bool HasHardwareDevice() override { return state->hardware; }
  void Present(HWND window, const platform::display::Frame& frame, bool fullScreen) override {
    if (!state->showsFrames) return;
    ShownFrame shown{window, fullScreen, frame.width, frame.height, frame.bitsPerPixel, {}};
    // Bytes of real pixels in a row, leaving out the padding that the pitch may add: 640 pixels at
    // 16 bits give 1280.
    const size_t rowBytes = static_cast<size_t>(frame.width) * (frame.bitsPerPixel / 8);
    const auto* pixels = static_cast<const uint8_t*>(frame.pixels);
    for (int y = 0; y < frame.height; ++y) {
      // Source rows are a pitch apart but are stored back to back, so row y starts at y * rowBytes
      // in the copy.
      shown.rows.insert(shown.rows.end(), pixels + static_cast<ptrdiff_t>(y) * frame.pitch,
                        pixels + static_cast<ptrdiff_t>(y) * frame.pitch + rowBytes);
    }
    state->shown.push_back(std::move(shown));
  }
  bool ShowsFrames() override { return state->showsFrames; }
  bool Refuses(const std::string& step) override { return state->refused.count(step) != 0; }
  // Both device kinds get the same list, with 24 bits ahead of 16.
  std::vector<DDPIXELFORMAT> DepthFormats(bool hardwareKind) override {
    (void)hardwareKind;
    if (state->depthFormats) return *state->depthFormats;
    DDPIXELFORMAT d24{sizeof(DDPIXELFORMAT), DDPF_ZBUFFER, 0, 24, 0xFFFFFF, 0, 0, 0};
    DDPIXELFORMAT d16{sizeof(DDPIXELFORMAT), DDPF_ZBUFFER, 0, 16, 0xFFFF, 0, 0, 0};
    return {d24, d16};
  }

 private:
  std::shared_ptr<FakeDisplayState> state;
};

// Installs a fake display for the test's lifetime.
struct FakeDisplayScope {
  // Initialised before the constructor body runs, so the display can be handed a share of it; the
  // test keeps the other share.
  std::shared_ptr<FakeDisplayState> state = std::make_shared<FakeDisplayState>();
  FakeDisplayScope() { platform::display::SetDisplay(std::make_unique<FakeDisplay>(state)); }
  // Clears the display rather than putting an earlier one back, so scopes should follow one
  // another and not nest.
  ~FakeDisplayScope() { platform::display::SetDisplay(nullptr); }
};

template <typename T>
void SafeRelease(T*& object) {
  // Takes the pointer by reference and nulls it, so a null or already released object is simply
  // skipped.
  if (object != nullptr) object->Release();
  object = nullptr;
}

inline IDirectDraw4* CreateDirectDraw4() {
  IDirectDraw* first = nullptr;
  if (FAILED(DirectDrawCreate(nullptr, &first, nullptr))) return nullptr;
  IDirectDraw4* draw4 = nullptr;
  // The new interface holds its own reference, so the first can go right after. draw4 starts as
  // null, so a query that leaves it untouched is reported as null too. The caller owns the result.
  first->QueryInterface(&draw4);
  first->Release();
  return draw4;
}

inline DDSURFACEDESC2 Describe(DWORD caps, DWORD width = 0, DWORD height = 0) {
  DDSURFACEDESC2 d{};
  d.size = sizeof(d);
  // A width of 0 means no size is given, and a height passed with it is not flagged. Callers that
  // fill in further fields add the flags for them.
  d.flags = DDSD_CAPS | (width != 0 ? DDSD_WIDTH | DDSD_HEIGHT : 0);
  d.caps.caps = caps;
  d.width = width;
  d.height = height;
  return d;
}

// The full-screen set-up as the renderer does it: a flip chain with one back buffer of the mode,
// 24-bit depth attached, a device of the given kind and a whole-target viewport.
struct FullScreenRig {
  IDirectDraw4* draw = nullptr;
  IDirect3D3* d3d = nullptr;
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawSurface4* back = nullptr;
  IDirectDrawSurface4* depth = nullptr;
  IDirect3DDevice3* device = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  HWND window = reinterpret_cast<HWND>(0x1234);
  HRESULT result = DD_OK;

  // Stops at the first failing step with its code in result. The later pointers stay null, which
  // the destructor accepts, so a half-built rig cleans up normally.
  explicit FullScreenRig(DWORD width = 640, DWORD height = 480, DWORD bits = 32,
                         const GUID& kind = IID_IDirect3DRGBDevice) {
    draw = CreateDirectDraw4();
    if (draw == nullptr) {
      result = DDERR_GENERIC;
      return;
    }
    // Comes before the mode and the chain, because a flip chain is refused without exclusive full
    // screen.
    if (FAILED(result = draw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)))
      return;
    if (FAILED(result = draw->QueryInterface(&d3d))) return;
    if (FAILED(result = draw->SetDisplayMode(width, height, bits, 0, 0))) return;
    DDSURFACEDESC2 chain =
        Describe(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE);
    chain.flags |= DDSD_BACKBUFFERCOUNT;
    chain.backBufferCount = 1;
    if (FAILED(result = draw->CreateSurface(&chain, &primary, nullptr))) return;
    DDSCAPS2 caps{DDSCAPS_BACKBUFFER, 0, 0, 0};
    // The back buffer was made along with the primary and is only fetched here; it carries a
    // reference of its own to release.
    if (FAILED(result = primary->GetAttachedSurface(&caps, &back))) return;
    DDSURFACEDESC2 z = Describe(DDSCAPS_ZBUFFER, width, height);
    z.flags |= DDSD_PIXELFORMAT;
    z.pixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_ZBUFFER, 0, 24, 0xFFFFFF, 0, 0, 0};
    if (FAILED(result = draw->CreateSurface(&z, &depth, nullptr))) return;
    // The depth surface has the size of the mode and is attached before the device is created on
    // the back buffer.
    if (FAILED(result = back->AddAttachedSurface(depth))) return;
    if (FAILED(result = d3d->CreateDevice(kind, back, &device, nullptr))) return;
    if (FAILED(result = d3d->CreateViewport(&viewport, nullptr))) return;
    // The viewport has to belong to the device before it can be given its values and made current.
    device->AddViewport(viewport);
    D3DVIEWPORT2 vp{sizeof(D3DVIEWPORT2), 0, 0, width, height, 0, 0, 1, 1, 0, 1};
    viewport->SetViewport2(&vp);
    result = device->SetCurrentViewport(viewport);
  }
  ~FullScreenRig() {
    SafeRelease(viewport);
    SafeRelease(device);
    SafeRelease(depth);
    SafeRelease(d3d);
    // Needs draw alive, so it runs before the last release; draw is null only when the very first
    // step failed.
    if (draw != nullptr) draw->RestoreDisplayMode();
    SafeRelease(back);
    SafeRelease(primary);
    SafeRelease(draw);
  }
};

// The pixel at (x, y) of a locked surface, 16 or 32 bits.
inline uint32_t PixelAt(IDirectDrawSurface4* surface, int x, int y) {
  DDSURFACEDESC2 d{};
  d.size = sizeof(d);
  // A failed lock gives this marker; a 16-bit pixel can't equal it, though a 32-bit one could.
  if (FAILED(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr))) return 0xDEADBEEF;
  const auto* row = static_cast<const uint8_t*>(d.surface) + static_cast<ptrdiff_t>(y) * d.pitch;
  uint32_t value = 0;
  // Copies just the pixel's own bytes, so a 16-bit pixel leaves the upper half of value zero; at x
  // = 3 it starts at byte 6. The caller keeps x and y inside the surface.
  std::memcpy(&value, row + x * static_cast<int>(d.pixelFormat.rgbBitCount / 8),
              d.pixelFormat.rgbBitCount / 8);
  surface->Unlock(nullptr);
  return value;
}

inline void FillSurface(IDirectDrawSurface4* surface, uint32_t value) {
  DDSURFACEDESC2 d{};
  d.size = sizeof(d);
  if (FAILED(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr))) return;
  const int bytes = static_cast<int>(d.pixelFormat.rgbBitCount / 8);
  for (DWORD y = 0; y < d.height; ++y) {
    auto* row = static_cast<uint8_t*>(d.surface) + static_cast<ptrdiff_t>(y) * d.pitch;
    // Writes the low bytes of value: on a 16-bit surface only its lower 16 bits count. The padding
    // at the end of each row is left as it was.
    for (DWORD x = 0; x < d.width; ++x) std::memcpy(row + x * bytes, &value, bytes);
  }
  surface->Unlock(nullptr);
}

}  // namespace d3d_test
