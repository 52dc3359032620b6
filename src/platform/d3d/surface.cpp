/*
 * Keeps a surface's pixels or depth values in memory and carries out locks, blits, flips and
 * presents on them. A surface may have a backend with queued work or newer pixels, so code that
 * reads or writes the memory on the CPU calls MakeSafeForCpu first, and Touch gives changed
 * contents a new version. Flip and Blt offer the work to the backend and fall back to memory when
 * it declines; on a front or windowed primary surface they end by showing the picture. For
 * drawing, DrawingView keeps a decoded copy of the texels, which Lock and SetPalette discard.
 */
#include "platform/d3d/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/d3d/device_call_observer.h"
#include "platform/d3d/display.h"
#include "platform/d3d/frame_observer.h"
#include "platform/d3d/pixel_formats.h"
#include "platform/d3d/unseen.h"

namespace platform::d3d {
namespace {

// Adds the padding, then rounds up to a multiple of 8 bytes: a sum of 2562 becomes 2568.
int PaddedPitch(int rowBytes) { return (rowBytes + kRowPadding + 7) & ~7; }

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Rectangles that do not meet give one with its edges crossed or touching, so the result has to go
// through Empty before use.
RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Nearest-neighbour stretch of s (inside the source) onto d, of which only the part inside the
// destination is written; the mapping is that of the whole of d, so clipping never shifts it.
void StretchClipped(uint8_t* dest, int destPitch, int destWidth, int destHeight, const RECT& d,
                    const uint8_t* source, int sourcePitch, const RECT& s, int bytesPerPixel) {
  const RECT c = Intersect(d, RECT{0, 0, destWidth, destHeight});
  if (Empty(c)) return;
  // Nothing was cut off, so the rasterizer's own copy can do the whole rectangle.
  if (c == d) {
    raster::StretchCopy(dest, destPitch, d.left, d.top, d.right, d.bottom, source, sourcePitch,
                        s.left, s.top, s.right, s.bottom, bytesPerPixel);
    return;
  }
  // 64-bit, because the doubled offsets times the source size below could overflow an int.
  const int64_t dw = d.right - d.left, dh = d.bottom - d.top;
  const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  for (int64_t y = c.top; y < c.bottom; ++y) {
    // Samples at the centre of each destination row. Stretching 2 rows to 4 gives 2/8, 6/8, 10/8
    // and 14/8, so source rows 0, 0, 1, 1. With d.top at -2 the first row written is y = 0, whose
    // offset of 2 gives source row 1, just as it would unclipped. The result stays below sh, so no
    // read passes the source rectangle.
    const int64_t sy = s.top + (2 * (y - d.top) + 1) * sh / (2 * dh);
    const uint8_t* srcRow = source + sy * sourcePitch;
    uint8_t* destRow = dest + y * destPitch;
    for (int64_t x = c.left; x < c.right; ++x) {
      const int64_t sx = s.left + (2 * (x - d.left) + 1) * sw / (2 * dw);
      std::memcpy(destRow + x * static_cast<int64_t>(bpp), srcRow + sx * static_cast<int64_t>(bpp),
                  bpp);
    }
  }
}

int BitsOf(raster::PixelFormat format) { return FormatBytes(format) * 8; }

// One counter serves all surfaces, so a version can move with its pixels in SwapContents without
// meeting an equal number there. Relaxed order is enough, since only uniqueness matters.
uint64_t NextVersion() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

Surface::Surface(Role surfaceRole, int surfaceWidth, int surfaceHeight,
                 raster::PixelFormat surfaceFormat, DWORD requestedCaps,
                 std::shared_ptr<PresentTarget> target)
    : role(surfaceRole),
      width(surfaceWidth),
      height(surfaceHeight),
      format(surfaceFormat),
      pixelFormat(DescribeFormat(surfaceFormat)),
      caps(requestedCaps),
      presentTarget(std::move(target)),
      version(NextVersion()) {
  // In bytes, and usually more than the visible row: code that walks the rows has to step by
  // pitch, not by width.
  pitch = PaddedPitch(width * FormatBytes(format));
  pixels.assign(static_cast<size_t>(pitch) * static_cast<size_t>(height), 0);
  // A caller that did not ask for system memory is told the surface is in video memory, though the
  // pixels are in the vector above either way.
  if ((caps & DDSCAPS_SYSTEMMEMORY) == 0) caps |= DDSCAPS_VIDEOMEMORY;
  switch (role) {
    case Role::kFront:
      caps |= DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
      break;
    case Role::kBack:
      caps |= DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
      break;
    case Role::kWindowedPrimary:
      caps |= DDSCAPS_PRIMARYSURFACE;
      break;
    default:
      break;
  }
}

// A depth surface keeps floats in depth and leaves pixels empty. The format given here is not that
// of its contents: code that needs the element size has to ask IsDepth first, as Lock does. The
// depth format asked for is only what descriptions report.
Surface::Surface(int surfaceWidth, int surfaceHeight, const DDPIXELFORMAT& depthFormat,
                 DWORD requestedCaps)
    : role(Role::kDepth),
      width(surfaceWidth),
      height(surfaceHeight),
      format(raster::PixelFormat::X8R8G8B8),
      pixelFormat(depthFormat),
      caps(requestedCaps | DDSCAPS_ZBUFFER),
      version(NextVersion()) {
  if ((caps & DDSCAPS_SYSTEMMEMORY) == 0) caps |= DDSCAPS_VIDEOMEMORY;
  // depthPitch counts floats for the rasterizer, while pitch states the same row in bytes for Lock
  // and descriptions. The buffer starts at 1.0, the far end of the depth range.
  depthPitch = width + kRowPadding / static_cast<int>(sizeof(float));
  pitch = depthPitch * static_cast<int>(sizeof(float));
  depth.assign(static_cast<size_t>(depthPitch) * static_cast<size_t>(height), 1.0f);
}

Surface::~Surface() {
  // The palette drops its pointer to us before our reference to it goes. The backend forgets us
  // while the pixels still exist, since its queued draws may name them; the software one waits for
  // those draws here.
  if (palette != nullptr) palette->RemoveUser(this);
  if (backend != nullptr) backend->Forget(*this);
  for (Surface* back : backBuffers) back->Release();
  ReleaseHeld(attachedDepth);
  ReleaseHeld(palette);
  ReleaseHeld(clipper);
}

void Surface::Touch() { version = NextVersion(); }

void Surface::MakeSafeForCpu() {
  if (backend != nullptr) backend->MakeSafeForCpu(this);
}

// The version changes before the caller has written anything, so a caller that keeps the pointer
// and writes again later has to call this again.
uint8_t* Surface::Pixels() {
  MakeSafeForCpu();
  Touch();
  return pixels.data();
}

float* Surface::DepthValues() {
  MakeSafeForCpu();
  Touch();
  return depth.data();
}

// Sizes, pitches and formats stay where they are, so both surfaces must agree in them.
// backendNewer goes along because it describes the pixels, not the surface.
void Surface::SwapContents(Surface& other) {
  std::swap(pixels, other.pixels);
  std::swap(backendNewer, other.backendNewer);
  std::swap(version, other.version);
}

// Takes over one reference to each back buffer, which the destructor releases.
void Surface::AttachBackBuffers(std::vector<Surface*> backs) { backBuffers = std::move(backs); }

HRESULT Surface::QueryInterface(IDirect3DTexture2** out) {
  if (out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  if (display::GetDisplay().Refuses("QueryInterface")) return DDERR_GENERIC;
  // Only a texture can be had through this interface; the caller receives a reference of its own.
  if (role != Role::kTexture) return DDERR_UNSUPPORTED;
  AddRef();
  *out = this;
  return DD_OK;
}

HRESULT Surface::GetAttachedSurface(DDSCAPS2* wanted, IDirectDrawSurface4** out) {
  if (wanted == nullptr || out == nullptr) return DDERR_INVALIDPARAMS;
  *out = nullptr;
  Surface* found = nullptr;
  // With both flags set the back buffer wins, and the depth buffer is returned only if there is no
  // back buffer.
  if ((wanted->caps & DDSCAPS_BACKBUFFER) != 0 && !backBuffers.empty()) {
    found = backBuffers.front();
  } else if ((wanted->caps & DDSCAPS_ZBUFFER) != 0) {
    found = attachedDepth;
  }
  if (found == nullptr) return DDERR_NOTFOUND;
  found->AddRef();
  *out = found;
  return DD_OK;
}

HRESULT Surface::AddAttachedSurface(IDirectDrawSurface4* surfaceInterface) {
  if (display::GetDisplay().Refuses("AddAttachedSurface")) return DDERR_GENERIC;
  return AttachDepth(From(surfaceInterface)) ? DD_OK : DDERR_INVALIDPARAMS;
}

bool Surface::AttachDepth(Surface* added) {
  // A depth buffer goes on a colour surface that is not a texture, and only once: a second is
  // refused rather than replacing the first.
  if (added == nullptr || added == this || !added->IsDepth() || IsDepth() ||
      role == Role::kTexture || attachedDepth != nullptr) {
    return false;
  }
  // The rasterizer indexes the depth buffer with the target's coordinates.
  if (added->width < width || added->height < height) return false;
  Hold(attachedDepth, added);
  return true;
}

HRESULT Surface::SetClipper(IDirectDrawClipper* newClipper) {
  Hold(clipper, static_cast<Clipper*>(newClipper));
  return DD_OK;
}

HRESULT Surface::SetPalette(IDirectDrawPalette* newPalette) {
  if (format != raster::PixelFormat::P8 || IsDepth()) return DDERR_INVALIDPIXELFORMAT;
  MakeSafeForCpu();  // queued draws may read the texels decoded through the old palette
  texels.clear();
  // Unregistered before Hold, which may drop the last reference to the old palette. The same
  // palette set again is simply removed and added back.
  if (palette != nullptr) palette->RemoveUser(this);
  Hold(palette, static_cast<Palette*>(newPalette));
  if (palette != nullptr) palette->AddUser(this);
  return DD_OK;
}

void Surface::FillDescription(DDSURFACEDESC2* description) const {
  *description = DDSURFACEDESC2{};
  description->size = sizeof(DDSURFACEDESC2);
  description->flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  description->width = static_cast<DWORD>(width);
  description->height = static_cast<DWORD>(height);
  description->pitch = pitch;
  description->pixelFormat = pixelFormat;
  description->caps.caps = caps;
  if (role == Role::kFront) {
    description->flags |= DDSD_BACKBUFFERCOUNT;
    description->backBufferCount = static_cast<DWORD>(backBuffers.size());
  }
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC2* description) {
  if (description == nullptr) return DDERR_INVALIDPARAMS;
  FillDescription(description);
  return DD_OK;
}

HRESULT Surface::Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, void* event) {
  (void)flags;
  (void)event;
  if (description == nullptr) return DDERR_INVALIDPARAMS;
  if (lost) return DDERR_SURFACELOST;
  if (locked) return DDERR_SURFACEBUSY;
  RECT area{0, 0, width, height};
  if (rect != nullptr) {
    // A rectangle reaching outside is refused, not clipped, because the caller would write through
    // the pointer over its full size.
    if (Empty(*rect) || rect->left < 0 || rect->top < 0 || rect->right > width ||
        rect->bottom > height) {
      return DDERR_INVALIDPARAMS;
    }
    area = *rect;
  }
  // Queued draws may still read or write these pixels; after the lock the caller may change them.
  MakeSafeForCpu();
  // The decoded texels would be out of date after the caller's writes; the next DrawingView makes
  // them again.
  texels.clear();
  FillDescription(description);
  uint8_t* base = IsDepth() ? reinterpret_cast<uint8_t*>(depth.data()) : pixels.data();
  const int bytes = IsDepth() ? static_cast<int>(sizeof(float)) : FormatBytes(format);
  // The pitch is in bytes for both kinds, so one formula serves: at 2 bytes a pixel, left 10 and
  // top 2 give 2 * pitch + 20.
  description->surface = base + static_cast<ptrdiff_t>(area.top) * pitch + area.left * bytes;
  locked = true;
  return DD_OK;
}

HRESULT Surface::Unlock(RECT* rect) {
  (void)rect;
  if (!locked) return DDERR_NOTLOCKED;
  locked = false;
  Touch();  // the lock may have written anything
  return DD_OK;
}

// A front surface is also busy while one of its back buffers is locked, since a flip would move
// the pixels the caller is pointing at to another surface.
bool Surface::Busy() const {
  return locked || std::any_of(backBuffers.begin(), backBuffers.end(),
                               [](const Surface* back) { return back->locked; });
}

void Surface::PresentWhole() {
  const display::Frame frame{pixels.data(), pitch, width, height, BitsOf(format)};
  PresentFrame(presentTarget ? presentTarget->window : nullptr, frame, true);
}

HRESULT Surface::Flip(IDirectDrawSurface4* target, DWORD flags) {
  (void)flags;
  if (role != Role::kFront || backBuffers.empty()) return DDERR_UNSUPPORTED;
  // Only the next buffer in the chain may be named; null means the same one.
  if (target != nullptr && From(target) != backBuffers.front()) return DDERR_INVALIDPARAMS;
  if (lost) return DDERR_SURFACELOST;
  if (Busy()) return DDERR_SURFACEBUSY;
  Surface* back = backBuffers.front();
  // The backend is asked only with a single back buffer, where a flip is a plain swap. If it
  // returns false the flip is done in memory below.
  if (backBuffers.size() == 1 && back->backend != nullptr &&
      back->backend->FlipAndShow(*this, *back, PresentWindow(), true)) {
    return DD_OK;
  }
  // The frame is shown as drawn. Where nothing reads it as it is presented (a headless run that
  // records nothing), its drawing goes on while the next frame is made: the next frame draws into
  // the other buffer, and whatever reads either buffer waits for the drawing first.
  const bool drawsOn = backBuffers.size() == 1 && back->backend != nullptr &&
                       !PresentReadsPixels() && back->backend->SubmitForFlip(*this);
  if (!drawsOn) {
    // The present may read the pixels, so the queued work on every buffer of the chain has to be
    // finished first.
    MakeSafeForCpu();
    for (Surface* back : backBuffers) back->MakeSafeForCpu();
  }
  // The front takes the first back buffer's pixels, each back buffer the next one's, and the last
  // the old front's: with one back buffer, a swap.
  std::vector<uint8_t> shown = std::move(backBuffers.front()->pixels);
  for (size_t i = 0; i + 1 < backBuffers.size(); ++i) {
    backBuffers[i]->pixels = std::move(backBuffers[i + 1]->pixels);
  }
  backBuffers.back()->pixels = std::move(pixels);
  pixels = std::move(shown);
  // Each surface now has other contents, so each needs a new version.
  Touch();
  for (Surface* back : backBuffers) back->Touch();
  PresentWhole();
  return DD_OK;
}

HRESULT Surface::Blt(RECT* destRect, IDirectDrawSurface4* sourceInterface, RECT* srcRect,
                     DWORD flags, void* effects) {
  (void)flags;
  (void)effects;
  Surface* source = From(sourceInterface);
  if (source == nullptr) return DDERR_INVALIDPARAMS;
  if (lost || source->lost) return DDERR_SURFACELOST;
  if (Busy() || source->Busy()) return DDERR_SURFACEBUSY;
  if (IsDepth() || source->IsDepth()) return DDERR_UNSUPPORTED;
  // Blits stretch but do not convert between formats.
  if (format != source->format) return DDERR_INVALIDPIXELFORMAT;

  RECT s{0, 0, source->width, source->height};
  if (srcRect != nullptr) s = Intersect(*srcRect, s);
  // The destination is left unclipped, because the stretch takes its scale from the whole of it.
  const RECT d = destRect != nullptr ? *destRect : RECT{0, 0, width, height};
  if (Empty(s) || Empty(d)) return DDERR_INVALIDPARAMS;
  if (source->role == Role::kFront || source->role == Role::kWindowedPrimary) CountFrontRead();

  // The clipper's window comes first, then the one the surface was made to present to.
  HWND window = clipper != nullptr && clipper->Window() != nullptr
                    ? clipper->Window()
                    : (presentTarget ? presentTarget->window : nullptr);
  // The source's backend is preferred, as it may hold the newer pixels. A blit within one surface
  // never goes to it, and a false from Stretch leads on to the copy in memory.
  Backend* gpu = source->backend != nullptr ? source->backend : backend;
  if (gpu != nullptr && source != this && gpu->Stretch(*this, d, *source, s)) {
    if (DeviceCallObserver* observer = GetDeviceCallObserver()) {
      observer->OnBlt(this, d, source, s);
    }
    if (role == Role::kFront) {
      // The front shows its whole self, while a windowed primary shows the source rectangle
      // directly, as in the memory path below.
      gpu->Show(*this, RECT{0, 0, width, height}, window, true);
    } else if (role == Role::kWindowedPrimary) {
      gpu->Show(*source, s, window, presentTarget && presentTarget->fullScreen);
    }
    return DD_OK;
  }
  // Both surfaces as drawn; a copy of this one that every pixel is about to replace need not
  // come home.
  source->MakeSafeForCpu();
  // A blit within one surface is excluded, since it still has to read the old pixels.
  if (d.left <= 0 && d.top <= 0 && d.right >= width && d.bottom >= height && source != this) {
    backendNewer = false;
  }
  MakeSafeForCpu();
  Touch();
  const int bytes = FormatBytes(format);
  const uint8_t* sourcePixels = source->pixels.data();
  std::vector<uint8_t> copy;
  if (source == this) {  // overlapping rectangles of one surface: read from a copy
    copy = pixels;
    sourcePixels = copy.data();
  }
  // Without drawing the pixels stay as they were, but the observer and the present below still
  // run.
  if (Drawing()) {
    StretchClipped(pixels.data(), pitch, width, height, d, sourcePixels, source->pitch, s, bytes);
  }
  if (DeviceCallObserver* observer = GetDeviceCallObserver()) {
    observer->OnBlt(this, d, source, s);
  }

  if (role == Role::kFront) {
    PresentWhole();
  } else if (role == Role::kWindowedPrimary) {
    // The window shows the picture as drawn, scaled to its client area by the display.
    const display::Frame frame{
        source->pixels.data() + static_cast<ptrdiff_t>(s.top) * source->pitch + s.left * bytes,
        source->pitch, static_cast<int>(s.right - s.left), static_cast<int>(s.bottom - s.top),
        BitsOf(format)};
    PresentFrame(window, frame, presentTarget && presentTarget->fullScreen);
  }
  return DD_OK;
}

HRESULT Surface::IsLost() { return lost ? DDERR_SURFACELOST : DD_OK; }

// The memory was never given up, so clearing the flags is enough and the old pixels are still
// there.
HRESULT Surface::Restore() {
  lost = false;
  for (Surface* back : backBuffers) back->lost = false;
  return DD_OK;
}

void Surface::MarkLost() {
  lost = true;
  for (Surface* back : backBuffers) back->lost = true;
}

// Gives raw pointers without waiting for queued work, so draws can be queued one after another.
// With no depth attached, the depth pointer is null and its pitch 0.
raster::Target Surface::RenderTarget() {
  raster::Target target{pixels.data(), pitch, width, height, format, nullptr, 0};
  if (attachedDepth != nullptr) {
    target.depth = attachedDepth->depth.data();
    target.depthPitch = attachedDepth->depthPitch;
  }
  return target;
}

raster::Texture Surface::TextureView() const {
  const uint32_t* colors = nullptr;
  if (format == raster::PixelFormat::P8) {
    // An 8-bit surface without a palette is drawn through an all-black one.
    colors = palette != nullptr ? palette->Colors() : BlackPalette();
  }
  return raster::Texture{pixels.data(), pitch, width, height, format, colors};
}

raster::Texture Surface::DrawingView() {
  raster::Texture view = TextureView();
  // The pointer catches another palette and the version catches changed entries in the same one:
  // decoded at version 3 and now at 4, the texels are made again.
  if (format == raster::PixelFormat::P8 &&
      (palette != texelsPalette ||
       (palette != nullptr && palette->Version() != texelsPaletteVersion))) {
    MakeSafeForCpu();  // queued draws may read the texels about to be remade
    texels.clear();
    texelsPalette = palette;
    texelsPaletteVersion = palette != nullptr ? palette->Version() : 0;
  }
  // Decoding happens only when the copy is empty, so repeated draws with an unchanged texture
  // reuse it.
  if (texels.empty()) raster::ExpandTexels(view, texels);
  // The view points into this surface's own copy, which is why that copy may be cleared only after
  // the queued draws are done.
  view.texels = texels.data();
  return view;
}

}  // namespace platform::d3d
