/*
 * Answers display queries and makes the objects a program draws with: surfaces, palettes,
 * clippers, viewports and devices. SetCooperativeLevel records the window and full-screen choice
 * in presentTarget, and SetDisplayMode records a mode; SurfaceMode combines the two to give a
 * primary its size and format. A flipping primary therefore needs the exclusive level first, and
 * the wanted mode should be set before it is created. Creation calls clear the output pointer
 * before their other checks, so a failure after that leaves null there. Several calls first ask
 * the display whether to refuse them by name, which yields DDERR_GENERIC.
 */
#include "platform/d3d/direct_draw.h"

#include <vector>

#include "platform/d3d/depth_format_list.h"
#include "platform/d3d/device.h"
#include "platform/d3d/device_call_observer.h"
#include "platform/d3d/palette.h"
#include "platform/d3d/pixel_formats.h"
#include "platform/d3d/sdl_display.h"
#include "platform/d3d/viewport.h"

namespace platform::d3d {
namespace {

// Counts back buffers only, so the longest chain is four surfaces with the front one.
constexpr DWORD kMaxBackBuffers = 3;

display::Display& TheDisplay() { return display::GetDisplay(); }

DDSURFACEDESC2 DescribeMode(const display::ModeInfo& mode) {
  DDSURFACEDESC2 description{};
  description.size = sizeof(description);
  description.flags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE;
  description.width = mode.width;
  description.height = mode.height;
  description.refreshRate = mode.refreshRate;
  const raster::PixelFormat format = DisplayFormat(mode.bitsPerPixel);
  description.pixelFormat = DescribeFormat(format);
  // Replaces the format's own bit count with the mode's, so the number reported is the one that
  // Matches compares and SetDisplayMode expects.
  description.pixelFormat.rgbBitCount = mode.bitsPerPixel;
  // Rows are packed without padding: a width of 640 at two bytes per pixel gives 1280.
  description.pitch = static_cast<LONG>(mode.width * static_cast<uint32_t>(FormatBytes(format)));
  return description;
}

// Only fields flagged in the filter are compared, and a null filter accepts every mode. Of the
// pixel format just the bit count matters; the masks are ignored.
bool Matches(const DDSURFACEDESC2* filter, const display::ModeInfo& mode) {
  if (filter == nullptr) return true;
  if ((filter->flags & DDSD_WIDTH) != 0 && filter->width != mode.width) return false;
  if ((filter->flags & DDSD_HEIGHT) != 0 && filter->height != mode.height) return false;
  if ((filter->flags & DDSD_PIXELFORMAT) != 0 &&
      filter->pixelFormat.rgbBitCount != mode.bitsPerPixel) {
    return false;
  }
  if ((filter->flags & DDSD_REFRESHRATE) != 0 && filter->refreshRate != mode.refreshRate) {
    return false;
  }
  return true;
}

// The limit itself is allowed, zero is not. The comparison is unsigned, so a negative size passed
// as a DWORD becomes huge and is refused, and the casts to int that follow a passed check keep the
// value.
bool SizeAllowed(DWORD width, DWORD height, int limit) {
  return width >= 1 && height >= 1 && width <= static_cast<DWORD>(limit) &&
         height <= static_cast<DWORD>(limit);
}

bool IsDeviceKind(REFCLSID kind) {
  return kind == IID_IDirect3DHALDevice || kind == IID_IDirect3DRGBDevice;
}

}  // namespace

DirectDraw::DirectDraw() = default;

// Both overloads hand out this same object under another interface, with one more reference on the
// shared count for the caller to release.
HRESULT DirectDraw::QueryInterface(IDirectDraw4** out) {
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (TheDisplay().Refuses("QueryInterface")) return DDERR_GENERIC;
  AddRef();
  *out = this;
  return DD_OK;
}

HRESULT DirectDraw::QueryInterface(IDirect3D3** out) {
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (TheDisplay().Refuses("QueryInterface")) return DDERR_GENERIC;
  AddRef();
  *out = this;
  return DD_OK;
}

HRESULT DirectDraw::EnumDisplayModes(DWORD flags, DDSURFACEDESC2* filter, void* context,
                                     LPDDENUMMODESCALLBACK2 callback) {
  if (callback == nullptr) return DDERR_INVALIDPARAMS;
  std::vector<display::ModeInfo> modes = TheDisplay().Modes();
  if ((flags & DDEDM_REFRESHRATES) == 0) {
    // Without refresh rates a mode is listed once, at the default rate.
    std::vector<display::ModeInfo> distinct;
    for (display::ModeInfo mode : modes) {
      // The rate is cleared before comparing, so 640x480x16 at 60 and at 75 become one entry with
      // rate 0. A filter that also asks for a rate of 60 then matches nothing.
      mode.refreshRate = 0;
      bool seen = false;
      for (const display::ModeInfo& other : distinct) {
        seen = seen || (other.width == mode.width && other.height == mode.height &&
                        other.bitsPerPixel == mode.bitsPerPixel);
      }
      if (!seen) distinct.push_back(mode);
    }
    modes = std::move(distinct);
  }
  for (const display::ModeInfo& mode : modes) {
    if (!Matches(filter, mode)) continue;
    DDSURFACEDESC2 description = DescribeMode(mode);
    // Stopping early is not a failure: the call still returns DD_OK.
    if (callback(&description, context) == DDENUMRET_CANCEL) break;
  }
  return DD_OK;
}

HRESULT DirectDraw::SetCooperativeLevel(HWND window, DWORD flags) {
  if (TheDisplay().Refuses("SetCooperativeLevel")) return DDERR_GENERIC;
  const bool normal = (flags & DDSCL_NORMAL) != 0;
  const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  const bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
  // Two combinations pass: normal alone (0x08), or exclusive with full screen (0x11). Both,
  // neither, exclusive alone (0x10) and normal with full screen (0x09) are refused before anything
  // is stored.
  if (normal == exclusive || fullScreen != exclusive) return DDERR_INVALIDPARAMS;
  cooperativeFlags = flags;
  presentTarget->window = window;
  presentTarget->fullScreen = fullScreen;
  return DD_OK;
}

// Takes the first listed mode that fits and only records it; the window is not touched here. If
// none fits, the mode set earlier stays in force.
HRESULT DirectDraw::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate,
                                   DWORD flags) {
  (void)flags;
  if (TheDisplay().Refuses("SetDisplayMode")) return DDERR_GENERIC;
  for (const display::ModeInfo& mode : TheDisplay().Modes()) {
    if (mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel &&
        (refreshRate == 0 || mode.refreshRate == refreshRate)) {
      setMode = mode;
      // With no rate requested, 0 is kept instead of the rate of whichever mode was listed first,
      // so GetDisplayMode reports the default rate.
      if (refreshRate == 0) setMode->refreshRate = 0;
      return DD_OK;
    }
  }
  return DDERR_INVALIDMODE;
}

// Leaves full screen only if a mode was set. The cooperative level is unchanged, so a primary made
// afterwards takes the desktop's size until another mode is set.
HRESULT DirectDraw::RestoreDisplayMode() {
  if (setMode.has_value()) LeaveFullScreen(presentTarget->window);
  setMode.reset();
  return DD_OK;
}

HRESULT DirectDraw::GetDisplayMode(DDSURFACEDESC2* mode) {
  if (mode == nullptr) return DDERR_INVALIDPARAMS;
  *mode = DescribeMode(setMode.has_value() ? *setMode : TheDisplay().DesktopMode());
  return DD_OK;
}

// A mode that was set counts only in full screen; a windowed program gets the desktop's mode.
// GetDisplayMode differs: it reports the set mode in either case.
display::ModeInfo DirectDraw::SurfaceMode() {
  if (presentTarget->fullScreen && setMode.has_value()) return *setMode;
  return TheDisplay().DesktopMode();
}

// Size and format come from the mode, so those in the description are ignored. All checks precede
// the first allocation, so a refused request has no surfaces to free.
HRESULT DirectDraw::CreatePrimary(const DDSURFACEDESC2& description, IDirectDrawSurface4** out) {
  const DWORD caps = description.caps.caps;
  const display::ModeInfo mode = SurfaceMode();
  const raster::PixelFormat format = DisplayFormat(mode.bitsPerPixel);
  const int width = static_cast<int>(mode.width), height = static_cast<int>(mode.height);
  if (!SizeAllowed(mode.width, mode.height, kMaxSurfaceSize)) return DDERR_UNSUPPORTED;
  // Without the flip capability the primary is a single surface for windowed use, and the back
  // buffer count is not looked at.
  if ((caps & DDSCAPS_FLIP) == 0) {
    *out = new Surface(Surface::Role::kWindowedPrimary, width, height, format, caps, presentTarget);
    return DD_OK;
  }
  const DWORD count = description.backBufferCount;
  if ((caps & DDSCAPS_COMPLEX) == 0 || (description.flags & DDSD_BACKBUFFERCOUNT) == 0 ||
      count < 1 || count > kMaxBackBuffers) {
    return DDERR_INVALIDPARAMS;
  }
  if (!presentTarget->fullScreen) return DDERR_NOEXCLUSIVEMODE;
  auto* front = new Surface(Surface::Role::kFront, width, height, format, caps, presentTarget);
  std::vector<Surface*> backs;
  // Back buffers keep the other capabilities: 0x2218 (flip, complex, primary, 3D device) becomes
  // 0x2018. The 3D device bit has to survive, because CreateDevice demands it of its target.
  const DWORD backCaps = caps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER);
  for (DWORD i = 0; i < count; ++i) {
    backs.push_back(
        new Surface(Surface::Role::kBack, width, height, format, backCaps, presentTarget));
  }
  front->AttachBackBuffers(std::move(backs));
  *out = front;
  return DD_OK;
}

HRESULT DirectDraw::CreateSurface(DDSURFACEDESC2* description, IDirectDrawSurface4** out,
                                  void* outer) {
  (void)outer;
  if (description == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (TheDisplay().Refuses("CreateSurface")) return DDERR_GENERIC;
  if ((description->flags & DDSD_CAPS) == 0) return DDERR_INVALIDPARAMS;
  const DWORD caps = description->caps.caps;
  // Handled before the size checks, since a primary's description need not give a width or height.
  if ((caps & DDSCAPS_PRIMARYSURFACE) != 0) return CreatePrimary(*description, out);

  // Both bits are needed: 0x2 | 0x4 is 0x6, and a description with only one of them fails.
  const bool sized =
      (description->flags & (DDSD_WIDTH | DDSD_HEIGHT)) == (DDSD_WIDTH | DDSD_HEIGHT);
  const bool hasFormat = (description->flags & DDSD_PIXELFORMAT) != 0;
  if (!sized) return DDERR_INVALIDPARAMS;
  const DWORD width = description->width, height = description->height;
  const bool texture = (caps & DDSCAPS_TEXTURE) != 0;
  if (!SizeAllowed(width, height, texture ? kMaxTextureSize : kMaxSurfaceSize)) {
    return DDERR_INVALIDPARAMS;
  }
  const int w = static_cast<int>(width), h = static_cast<int>(height);

  // Decided before the texture role, so a surface asking for both becomes a depth surface, though
  // held to the texture size limit. It keeps the caller's pixel format record, which must
  // therefore be present and supported.
  if ((caps & DDSCAPS_ZBUFFER) != 0) {
    if (!hasFormat) return DDERR_INVALIDPARAMS;
    if (!IsSupportedDepthFormat(description->pixelFormat)) return DDERR_INVALIDPIXELFORMAT;
    *out = new Surface(w, h, description->pixelFormat, caps);
    return DD_OK;
  }

  // A plain surface that names no format takes that of the current mode; a format in the
  // description replaces it.
  raster::PixelFormat format = DisplayFormat(SurfaceMode().bitsPerPixel);
  if (hasFormat) {
    const std::optional<raster::PixelFormat> described =
        FormatFromDescription(description->pixelFormat);
    if (!described.has_value()) return DDERR_INVALIDPIXELFORMAT;
    format = *described;
  } else if (texture) {
    return DDERR_INVALIDPARAMS;  // a texture says which of the offered formats it is in
  }
  // A palettized surface meant for a device is still made: CreateDevice is what refuses it.
  if (texture && !IsTextureFormat(format)) return DDERR_INVALIDPIXELFORMAT;
  const Surface::Role role = texture ? Surface::Role::kTexture : Surface::Role::kPlain;
  *out = new Surface(role, w, h, format, caps, presentTarget);
  return DD_OK;
}

HRESULT DirectDraw::CreateClipper(DWORD flags, IDirectDrawClipper** out, void* outer) {
  (void)flags;
  (void)outer;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (TheDisplay().Refuses("CreateClipper")) return DDERR_GENERIC;
  *out = new Clipper();
  return DD_OK;
}

HRESULT DirectDraw::CreatePalette(DWORD flags, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                  void* outer) {
  (void)outer;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  // Only 8-bit palettes are made. This is tested before the entries, so a null table without the
  // flag gives DDERR_UNSUPPORTED.
  if ((flags & DDPCAPS_8BIT) == 0) return DDERR_UNSUPPORTED;
  if (entries == nullptr) return DDERR_INVALIDPARAMS;
  *out = new Palette(entries);
  return DD_OK;
}

HRESULT DirectDraw::EnumZBufferFormats(REFCLSID deviceKind, LPD3DENUMPIXELFORMATSCALLBACK callback,
                                       void* context) {
  if (callback == nullptr || !IsDeviceKind(deviceKind)) return DDERR_INVALIDPARAMS;
  std::vector<DDPIXELFORMAT> formats;
  // The display may implement DepthFormatList as well; the cast yields null when it does not, and
  // the built-in bit counts are then offered alike to both device kinds.
  if (auto* list = dynamic_cast<DepthFormatList*>(&TheDisplay())) {
    formats = list->DepthFormats(deviceKind == IID_IDirect3DHALDevice);
  } else {
    for (DWORD bits : kDepthBitCounts) formats.push_back(DescribeDepthFormat(bits));
  }
  for (DDPIXELFORMAT& format : formats) {
    if (callback(&format, context) == D3DENUMRET_CANCEL) break;
  }
  return D3D_OK;
}

HRESULT DirectDraw::CreateDevice(REFCLSID deviceKind, IDirectDrawSurface4* targetInterface,
                                 IDirect3DDevice3** out, void* outer) {
  (void)outer;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (TheDisplay().Refuses("CreateDevice")) return DDERR_GENERIC;
  if (!IsDeviceKind(deviceKind)) return DDERR_INVALIDPARAMS;
  const bool hardware = deviceKind == IID_IDirect3DHALDevice;
  // Has its own error code, so a caller can tell an absent hardware device from a bad argument and
  // try the RGB kind.
  if (hardware && !TheDisplay().HasHardwareDevice()) return D3DERR_NOHARDWARE;
  Surface* target = Surface::From(targetInterface);
  // The target must have been created with the 3D device capability; it cannot be added afterwards
  // through this call.
  if (target == nullptr || (target->Caps() & DDSCAPS_3DDEVICE) == 0) return DDERR_INVALIDPARAMS;
  if (target->IsDepth() || !IsRenderTargetFormat(target->Format())) {
    return DDERR_INVALIDPIXELFORMAT;
  }
  *out = new Device(hardware, target);
  // Told only once the device is complete and stored in the output, so the observer can query it
  // at once.
  if (DeviceCallObserver* observer = GetDeviceCallObserver(); observer != nullptr) {
    observer->OnDeviceCreated(*out);
  }
  return D3D_OK;
}

HRESULT DirectDraw::CreateViewport(IDirect3DViewport3** out, void* outer) {
  (void)outer;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (TheDisplay().Refuses("CreateViewport")) return DDERR_GENERIC;
  *out = new Viewport();
  return D3D_OK;
}

}  // namespace platform::d3d

// The entry point, outside the namespace so that callers use the plain name. Each successful call
// makes a separate object, with its own mode and cooperative level.
HRESULT DirectDrawCreate(GUID* guid, IDirectDraw** out, void* outer) {
  (void)guid;  // only the default display driver exists
  (void)outer;
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (platform::display::GetDisplay().Refuses("DirectDrawCreate")) return DDERR_GENERIC;
  *out = new platform::d3d::DirectDraw();
  return DD_OK;
}
