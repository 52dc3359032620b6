// A DirectDraw surface: display surfaces (the flip chain's front and back buffers, the windowed
// primary, plain off-screen surfaces), textures and depth buffers. Pixels live in memory of our
// own, rows padded past their width so that code which ignores the pitch shows it.
#pragma once

#include <memory>
#include <vector>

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

class Surface final : public RefCounted<IDirectDrawSurface4, IDirect3DTexture2> {
 public:
  enum class Role { kFront, kBack, kWindowedPrimary, kPlain, kTexture, kDepth };

  // A device that keeps its own copy of a surface's pixels (the hardware device's GPU copy). The
  // surface asks it for them before its memory is read or written here, and tells it when the
  // surface goes away.
  class Mirror {
   public:
    virtual void Pull(Surface& surface) = 0;
    virtual void Forget(Surface& surface) = 0;
    // Where the mirror shows frames in the window itself (the hardware device with the window's
    // own context), the pictures stay with it. Each returns false where it does not, and the
    // surface then works in memory as always.
    // A flip: front and back trade their pictures on the mirror's side and in memory
    // (SwapContents), and the mirror shows the new front.
    virtual bool FlipAndShow(Surface& front, Surface& back, HWND window, bool fullScreen) {
      (void)front, (void)back, (void)window, (void)fullScreen;
      return false;
    }
    // A stretching copy between two surfaces (the rectangles as Blt took them).
    virtual bool Stretch(Surface& dest, const RECT& destRect, Surface& source,
                         const RECT& sourceRect) {
      (void)dest, (void)destRect, (void)source, (void)sourceRect;
      return false;
    }
    // Shows the rectangle of a surface in the window.
    virtual bool Show(Surface& shown, const RECT& rect, HWND window, bool fullScreen) {
      (void)shown, (void)rect, (void)window, (void)fullScreen;
      return false;
    }

   protected:
    ~Mirror() = default;
  };

  // A colour surface. caps are the capabilities asked for; the role adds its own.
  Surface(Role role, int width, int height, raster::PixelFormat format, DWORD caps,
          std::shared_ptr<PresentTarget> presentTarget);
  // A depth surface of the given record, every value 1.0.
  Surface(int width, int height, const DDPIXELFORMAT& depthFormat, DWORD caps);
  ~Surface() override;

  static Surface* From(IDirectDrawSurface4* surface) { return static_cast<Surface*>(surface); }
  static Surface* From(IDirect3DTexture2* texture) { return static_cast<Surface*>(texture); }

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
  // The pixels in memory, brought up to date with a mirror first; the caller may write them.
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

  // The mirror, if any, and whether its copy is newer than the memory.
  void SetMirror(Mirror* newMirror) { mirror = newMirror; }
  Mirror* GetMirror() const { return mirror; }
  void MarkMirrorNewer() { mirrorNewer = true; }
  // Pulls the mirror's copy into memory when it is newer.
  void SyncFromMirror();
  // Trades pictures with another colour surface of the same size and format: the memory, whether
  // the mirror's copy is newer, and the content version go together, so a mirror that traded its
  // copies too stays in step without sending anything.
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
  Mirror* mirror = nullptr;
  bool mirrorNewer = false;
  uint64_t version;
  void Touch();
};

}  // namespace platform::d3d
