// A DirectDraw surface: display surfaces (the flip chain's front and back buffers, the windowed
// primary, plain off-screen surfaces), textures and depth buffers. Pixels live in memory of our
// own, rows padded past their width so that code which ignores the pitch shows it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/d3d/backend.h"
#include "platform/d3d/palette.h"
#include "platform/d3d/ref_counted.h"
#include "platform/raster/raster.h"

namespace platform::d3d {

// Where the primary surfaces of one DirectDraw object show their frames: the window and the
// cooperative level, as SetCooperativeLevel last set them.
struct PresentTarget {
  HWND window = nullptr;
  bool fullScreen = false;
};

// Bytes past the last pixel of every row.
inline constexpr int kRowPadding = 16;
inline constexpr int kMaxSurfaceSize = 4096;
inline constexpr int kMaxTextureSize = 2048;

class Surface final : public RefCounted<IDirectDrawSurface4, IDirect3DTexture2>, PaletteUser {
 public:
  enum class Role { kFront, kBack, kWindowedPrimary, kPlain, kTexture, kDepth };

  // A colour surface. caps are the capabilities asked for; the role adds its own.
  Surface(Role role, int width, int height, raster::PixelFormat format, DWORD caps,
          std::shared_ptr<PresentTarget> presentTarget);
  // A depth surface of the given record, every value 1.0.
  Surface(int width, int height, const DDPIXELFORMAT& depthFormat, DWORD caps);
  ~Surface() override;

  static Surface* From(IDirectDrawSurface4* surface) { return static_cast<Surface*>(surface); }
  static Surface* From(IDirect3DTexture2* texture) { return static_cast<Surface*>(texture); }

  // AddAttachedSurface without the display's say (buffers of our own, as the replayer's): false
  // when depth is no depth surface this can take.
  bool AttachDepth(Surface* depth);
  // Makes this the front of a flip chain whose back buffers are backs (owned from now on).
  void AttachBackBuffers(std::vector<Surface*> backs);

  HRESULT QueryInterface(IDirect3DTexture2** out) override;
  HRESULT GetAttachedSurface(DDSCAPS2* caps, IDirectDrawSurface4** out) override;
  HRESULT AddAttachedSurface(IDirectDrawSurface4* surface) override;
  HRESULT SetClipper(IDirectDrawClipper* clipper) override;
  HRESULT SetPalette(IDirectDrawPalette* palette) override;
  HRESULT GetSurfaceDesc(DDSURFACEDESC2* description) override;
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* description, DWORD flags, void* event) override;
  HRESULT Unlock(RECT* rect) override;
  HRESULT Flip(IDirectDrawSurface4* target, DWORD flags) override;
  HRESULT Blt(RECT* destRect, IDirectDrawSurface4* source, RECT* srcRect, DWORD flags,
              void* effects) override;
  HRESULT IsLost() override;
  HRESULT Restore() override;

  Role GetRole() const { return role; }
  int Width() const { return width; }
  int Height() const { return height; }
  int Pitch() const { return pitch; }
  raster::PixelFormat Format() const { return format; }
  bool IsDepth() const { return role == Role::kDepth; }
  DWORD Caps() const { return caps; }
  // The pixels in memory, made safe for the CPU first; the caller may write them.
  uint8_t* Pixels();
  float* DepthValues();
  int DepthPitch() const { return depthPitch; }  // floats
  DWORD DepthBits() const { return pixelFormat.rgbBitCount; }
  Surface* AttachedDepth() const { return attachedDepth; }
  const Palette* AttachedPalette() const { return palette; }

  // The rasterizer's view of this surface as a render target (with its attached depth buffer) and
  // as a texture (a palettized one through its palette): the memory as it stands.
  raster::Target RenderTarget();
  raster::Texture TextureView() const;
  // The texture view with its decoded texels, which the fast span routines read. They are made
  // on the first draw after an Unlock (or a palette change) and kept until the next Lock.
  raster::Texture DrawingView();

  // The backend that last drew into or sampled from this surface, if any, and whether a copy of
  // its own is newer than the memory (a GPU copy).
  void SetBackend(Backend* newBackend) { backend = newBackend; }
  Backend* GetBackend() const { return backend; }
  void MarkBackendNewer() { backendNewer = true; }
  // Whether the backend's copy was newer; from now on the memory is taken as the newer.
  bool TakeBackendNewer() { return std::exchange(backendNewer, false); }
  // The memory as drawn, safe for the CPU to read and write (see backend.h).
  void MakeSafeForCpu();
  // Trades pictures with another colour surface of the same size and format: the memory, whether
  // the backend's copy is newer, and the content version go together, so a backend that traded
  // its copies too stays in step without sending anything.
  void SwapContents(Surface& other);
  // The window this surface's frames are shown in (null for none).
  HWND PresentWindow() const { return presentTarget ? presentTarget->window : nullptr; }
  // Changes whenever the memory may have been written here (lock, copy, flip); unique over the
  // process, so a surface made at a freed one's address never shares its versions.
  uint64_t ContentVersion() const { return version; }

  // A test hook: the surface (a whole flip chain, from its front) reports itself lost until
  // restored, as after the display was taken away.
  void MarkLost();

 private:
  void BeforePaletteChange() override { MakeSafeForCpu(); }
  void FillDescription(DDSURFACEDESC2* description) const;
  bool Busy() const;
  void PresentWhole();

  Role role;
  int width;
  int height;
  raster::PixelFormat format;
  DDPIXELFORMAT pixelFormat;
  DWORD caps;
  int pitch = 0;
  std::vector<uint8_t> pixels;
  std::vector<float> depth;
  int depthPitch = 0;
  std::shared_ptr<PresentTarget> presentTarget;
  std::vector<Surface*> backBuffers;  // the front's chain, each held
  Surface* attachedDepth = nullptr;   // held
  Palette* palette = nullptr;         // held
  Clipper* clipper = nullptr;         // held
  bool lost = false;
  bool locked = false;
  std::vector<uint32_t> texels;  // decoded pixels, empty while stale
  const Palette* texelsPalette = nullptr;
  uint64_t texelsPaletteVersion = 0;
  Backend* backend = nullptr;
  bool backendNewer = false;
  uint64_t version;
  void Touch();
};

}  // namespace platform::d3d
