// The one renderer: DirectDraw objects, surfaces, the device and viewport, the display mode list
// and the texture slots. Effects reach it through TheRenderer().
#pragma once

#include <cstdint>
#include <functional>

#include "platform/d3d/d3d.h"

class DataArchive;

struct DisplayMode {
  uint32_t width;
  uint32_t height;
  uint32_t bitsPerPixel;
};

// How a set-up path may pick the device kind.
enum DeviceOption : int32_t {
  kDeviceHardware = 0,
  kDeviceSoftware = 1,
  kDeviceHardwareElseSoftware = 2,
  kDeviceReserved = 3,
};

struct ChannelLayout {
  uint32_t bits;
  uint32_t shift;
  uint32_t mask;
};

constexpr uint16_t kNoTexture = 65535;

// Which reader a picture goes through and how its pixels land in the texture.
enum PictureFormat : int32_t {
  kPictureTga24 = 0,
  kPicturePcxFile = 1,
  kPicturePcxInverse = 2,
  kPictureTga24Half = 3,
  kPictureTga24NegativeHalf = 4,
  kPicturePcxAlphaIndex = 5,
  kPictureTga32 = 6,
};
// Fills one locked texture row, left to right: `pixels` points at the row's first pixel (16-bit
// or 8-bit as the format says) and holds exactly the picture's width.
using TextureRowFill = std::function<void(int32_t row, void* pixels)>;

constexpr int kMaxDisplayModes = 256;
constexpr int kMaxTextureSlots = 256;
constexpr int kMaxFormatsPerList = 32;

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  int32_t Width() const { return width; }
  int32_t Height() const { return height; }

  // Display set-up.
  int GetModes(const DisplayMode** modes) const;
  int IsModeSupported(uint32_t modeWidth, uint32_t modeHeight, uint32_t modeBits);
  int InitFullScreen(uint32_t modeWidth, uint32_t modeHeight, uint32_t modeBits, HWND targetWindow,
                     int option);
  HWND InitWindowed(uint32_t modeWidth, uint32_t modeHeight, int option, const char* title,
                    HINSTANCE instance, int showCommand, WNDPROC windowProc);
  int Fail(const char* text);
  void Shutdown();

  // Frames and render-state helpers.
  void SetInitialStates();
  void ClearFrame();
  void Present();
  void CopyFrontToBack(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Stretches a rectangle of the frame being drawn over the whole of it.
  void StretchBack(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void SetZEnable(uint32_t value);
  void SetAlphaBlend(uint32_t value);
  void SetFiltering(int32_t mode);

  // Textures. LoadTexture returns the new slot, or kNoTexture.
  uint32_t LoadTexture(DataArchive* archive, const char* name, int32_t format);
  // The creation frame every loader shares: a texture surface of exactly width x height in
  // `format`, stored in slot textureCount with its texture interface, locked (again while the
  // device is still drawing), filled row by row from the top and unlocked. Returns the slot and
  // takes it, or kNoTexture with nothing taken when the surface, its texture or its lock is
  // refused or all slots are in use.
  uint32_t CreateTexture(int32_t width, int32_t height, const DDPIXELFORMAT& format,
                         const TextureRowFill& fillRow);
  int ChooseTextureFormats();
  void SelectTextureFormats();
  void BindTexture(uint32_t slot);
  void BindTextureStage(uint32_t slot, uint32_t stage);
  void UnbindTexture();
  IDirectDrawSurface4* GetTextureSurface(uint32_t slot) const;
  // Frees every texture slot, so the next LoadTexture fills slot 0 again (a run begun again).
  void ReleaseTextures();
  int32_t TextureCount() const { return textureCount; }
  const ChannelLayout* OpaqueLayout() const { return opaqueLayout; }
  const ChannelLayout* AlphaLayout() const { return alphaLayout; }
  bool PalettizedAvailable() const { return palettizedAvailable != 0; }

  // Whether the picture of the frame being made is wanted: false only while a shown run skips
  // time and this frame is not drawn, so work that only makes the picture may be left out.
  bool PictureWanted() const;

  IDirect3DDevice3* Device() const { return device; }
  IDirect3DViewport3* Viewport() const { return viewport; }
  IDirectDrawSurface4* Primary() const { return primary; }
  IDirectDrawSurface4* BackBuffer() const { return backBuffer; }
  bool Windowed() const { return windowed != 0; }

  // The mode list is filled at construction; tests with a fake display list it again.
  void EnumerateModes();

 private:
  friend class TextureLoaderAccess;

  IDirectDraw4* OpenModeLister();
  int CreateFullScreenDevice(REFCLSID deviceKind);
  int CreateWindowedDevice(REFCLSID deviceKind, bool softwareKind);
  int CreateViewport();
  int FindDepthFormat(REFCLSID deviceKind);
  int CreateDepthBuffer(REFCLSID deviceKind, bool softwareKind);
  int CreateDeviceAndViewport(REFCLSID deviceKind);
  int InitByOption(int option, bool fullScreen);

 public:
  // Fields, in the order the demo relies on: the display size comes first.
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t exitOnError = 1;
  int32_t quiet = 0;
  HWND window = nullptr;
  IDirectDraw* directDraw = nullptr;
  IDirectDraw4* directDraw4 = nullptr;
  IDirect3D3* direct3D = nullptr;
  IDirectDrawSurface4* primary = nullptr;
  IDirectDrawSurface4* backBuffer = nullptr;
  IDirectDrawSurface4* depthBuffer = nullptr;
  IDirect3DViewport3* viewport = nullptr;
  int32_t windowed = 0;
  int32_t windowCreated = 0;
  IDirect3DDevice3* device = nullptr;

  // Texture slots.
  int32_t textureCount = 0;
  IDirectDrawSurface4* textureSurfaces[kMaxTextureSlots] = {};
  IDirect3DTexture2* textures[kMaxTextureSlots] = {};
  IDirectDrawPalette* palettes[kMaxTextureSlots] = {};
  uint8_t* indexCopies[kMaxTextureSlots] = {};
  int32_t indexCopyWidth[kMaxTextureSlots] = {};
  int32_t indexCopyHeight[kMaxTextureSlots] = {};
  ChannelLayout opaqueLayout[3] = {};
  ChannelLayout alphaLayout[4] = {};
  int32_t chosenOpaqueFormat = 0;
  int32_t chosenAlphaFormat = 0;
  int32_t chosenPalettizedFormat = 0;
  int32_t palettizedAvailable = 0;

  // The depth format found by the last search, and whether one was found.
  DDPIXELFORMAT depthFormat = {};
  bool depthFormatFound = false;
};

// The three texture-format lists of the device, filled by ChooseTextureFormats.
struct TextureFormatLists {
  DDPIXELFORMAT formats16[kMaxFormatsPerList];
  int count16;
  DDPIXELFORMAT palettized[kMaxFormatsPerList];
  int countPalettized;
  DDPIXELFORMAT alpha16[kMaxFormatsPerList];
  int countAlpha;
};
TextureFormatLists& GetTextureFormatLists();

// The display mode list, filled by the renderer's constructor.
extern DisplayMode displayModes[kMaxDisplayModes];
extern int displayModeCount;

Renderer& TheRenderer();

// One 16-bit pixel from 8-bit channels in a layout; no rounding.
uint16_t PackPixel16(const ChannelLayout* layouts, int channelCount, const uint8_t* values);
ChannelLayout LayoutFromMask(uint32_t mask);
