// Display and device set-up: the mode list, the full-screen and windowed paths, the device kinds,
// the depth-format search, the viewport, the error reporter and the release of every object.
#include <cstring>

#include "platform/win32/win32.h"
#include "render/release.h"
#include "render/renderer.h"

// Shared by the whole process, not held per renderer: GetModes hands out a pointer to this array,
// so a new EnumerateModes changes what earlier callers see.
DisplayMode displayModes[kMaxDisplayModes];
int displayModeCount = 0;

namespace {

// Keeps modes deeper than 8 bits, which leaves palettized ones out. Once the array is full,
// further modes are passed over while the enumeration runs on.
HRESULT CollectMode(DDSURFACEDESC2* mode, void* context) {
  (void)context;
  const uint32_t bits = mode->pixelFormat.rgbBitCount;
  if (bits > 8 && displayModeCount < kMaxDisplayModes) {
    displayModes[displayModeCount++] = DisplayMode{mode->width, mode->height, bits};
  }
  return DDENUMRET_OK;
}

// Carries the wanted mode into MatchMode and the answer back out through the enumeration's context
// pointer.
struct ModeQuery {
  uint32_t width, height, bits;
  bool found;
};

// Size and depth must all match. The walk is not cut short on a match, and found is never set back
// to false, so later modes cannot undo it.
HRESULT MatchMode(DDSURFACEDESC2* mode, void* context) {
  auto* query = static_cast<ModeQuery*>(context);
  if (mode->width == query->width && mode->height == query->height &&
      mode->pixelFormat.rgbBitCount == query->bits) {
    query->found = true;
  }
  return DDENUMRET_OK;
}

// The first pure depth format (no stencil or other flag) wins.
HRESULT CollectDepthFormat(DDPIXELFORMAT* format, void* context) {
  auto* renderer = static_cast<Renderer*>(context);
  if (format->flags == DDPF_ZBUFFER) {
    renderer->depthFormat = *format;
    renderer->depthFormatFound = true;
    // Cancelling ends the enumeration, so a later format cannot overwrite the one just stored.
    return D3DENUMRET_CANCEL;
  }
  return D3DENUMRET_OK;
}

}  // namespace

// Built on the first call, so the display modes are listed then and not at program start.
Renderer& TheRenderer() {
  static Renderer renderer;
  return renderer;
}

// The field defaults are already in place here, so a DirectDraw failure while listing shows the
// message box and ends the process.
Renderer::Renderer() { EnumerateModes(); }

Renderer::~Renderer() { Shutdown(); }

// The mode listing and the mode check both walk a DirectDraw object of their own.
IDirectDraw4* Renderer::OpenModeLister() {
  IDirectDraw* first = nullptr;
  if (FAILED(DirectDrawCreate(nullptr, &first, nullptr))) {
    Fail("DirectDrawCreate(EnumModos)");
    return nullptr;
  }
  IDirectDraw4* draw4 = nullptr;
  const HRESULT queried = first->QueryInterface(&draw4);
  // The first interface is released whether or not the query worked; the returned one holds its
  // own reference, which the caller must release.
  first->Release();
  if (FAILED(queried)) {
    Fail("QueryInterface(EnumModos)");
    return nullptr;
  }
  return draw4;
}

void Renderer::EnumerateModes() {
  IDirectDraw4* draw4 = OpenModeLister();
  if (draw4 == nullptr) return;
  // Reset only after DirectDraw has opened, so a failed call keeps the previous list.
  displayModeCount = 0;
  draw4->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, nullptr, CollectMode);
  draw4->Release();
}

int Renderer::GetModes(const DisplayMode** modes) const {
  *modes = displayModes;
  return displayModeCount;
}

// Returns 0 when the mode exists and 1 when it does not or DirectDraw cannot be opened. It asks
// the display afresh and does not use displayModes, so an 8-bit mode can pass here and is refused
// later by CreateDeviceAndViewport.
int Renderer::IsModeSupported(uint32_t modeWidth, uint32_t modeHeight, uint32_t modeBits) {
  IDirectDraw4* draw4 = OpenModeLister();
  if (draw4 == nullptr) return 1;
  ModeQuery query{modeWidth, modeHeight, modeBits, false};
  draw4->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &query, MatchMode);
  draw4->Release();
  return query.found ? 0 : 1;
}

int Renderer::InitByOption(int option, bool fullScreen) {
  auto create = [&](REFCLSID kind, bool software) {
    return fullScreen ? CreateFullScreenDevice(kind) : CreateWindowedDevice(kind, software);
  };
  switch (option) {
    case kDeviceHardware:
      return create(IID_IDirect3DHALDevice, false);
    case kDeviceSoftware:
      return create(IID_IDirect3DRGBDevice, true);
    case kDeviceHardwareElseSoftware:
      // Fail must return instead of showing a box and exiting, or the software attempt would never
      // be reached. The flags stay this way for the second attempt too; the callers set them back
      // after success.
      exitOnError = 0;
      quiet = 1;
      if (create(IID_IDirect3DHALDevice, false) == 0) return 0;
      // The create functions begin with Shutdown, which frees whatever the failed hardware attempt
      // left behind.
      return create(IID_IDirect3DRGBDevice, true);
    default:
      return Fail("option not suported yet");
  }
}

int Renderer::InitFullScreen(uint32_t modeWidth, uint32_t modeHeight, uint32_t modeBits,
                             HWND targetWindow, int option) {
  // Stored before any creation, because the device, depth buffer and viewport steps read the size
  // from these fields.
  width = static_cast<int32_t>(modeWidth);
  height = static_cast<int32_t>(modeHeight);
  bitsPerPixel = static_cast<int32_t>(modeBits);
  window = targetWindow;
  if (IsModeSupported(modeWidth, modeHeight, modeBits) != 0) return Fail("Video Mode not suported");
  const int result = InitByOption(option, true);
  if (result != 0) return result;
  exitOnError = 1;
  quiet = 0;
  SetInitialStates();
  // Both buffers of the flip chain start black.
  for (int i = 0; i < 2; ++i) {
    ClearFrame();
    Present();
  }
  return 0;
}

HWND Renderer::InitWindowed(uint32_t modeWidth, uint32_t modeHeight, int option, const char* title,
                            HINSTANCE instance, int showCommand, WNDPROC windowProc) {
  width = static_cast<int32_t>(modeWidth);
  height = static_cast<int32_t>(modeHeight);
  windowed = 1;
  // The window is made once and reused, so a later call ignores its title, procedure and show
  // command and does not resize the window.
  if (windowCreated == 0) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = title;
    RegisterClassA(&windowClass);
    // The title doubles as the class name. The size given is that of the outer window, so the
    // client area is smaller than the back buffer and Present scales the picture to fit.
    window = CreateWindowExA(0, title, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                             width, height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
      Fail("can't init. window");
      return nullptr;
    }
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    windowCreated = 1;
  }
  if (InitByOption(option, false) != 0) return nullptr;
  exitOnError = 1;
  quiet = 0;
  SetInitialStates();
  return window;
}

// The old result is cleared first so that a format found for another device kind is not reused.
// The callers ignore the return value; CreateDepthBuffer checks depthFormatFound instead.
int Renderer::FindDepthFormat(REFCLSID deviceKind) {
  depthFormat = {};
  depthFormatFound = false;
  direct3D->EnumZBufferFormats(deviceKind, CollectDepthFormat, this);
  return depthFormatFound ? 0 : 1;
}

int Renderer::CreateDepthBuffer(REFCLSID deviceKind, bool softwareKind) {
  (void)deviceKind;
  if (!depthFormatFound) return Fail("no ZBuffer found");
  DDSURFACEDESC2 description = {};
  description.size = sizeof(description);
  description.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  description.width = static_cast<DWORD>(width);
  description.height = static_cast<DWORD>(height);
  // The software rasterizer works on surfaces in system memory, so its depth buffer is placed
  // there.
  description.caps.caps = DDSCAPS_ZBUFFER | (softwareKind ? DDSCAPS_SYSTEMMEMORY : 0);
  description.pixelFormat = depthFormat;
  if (FAILED(directDraw4->CreateSurface(&description, &depthBuffer, nullptr))) {
    return Fail("CreateSurface(Inicia Zbuffer)");
  }
  // Attached to the back buffer before CreateDevice runs, since the device takes its depth buffer
  // from the render target it is given.
  if (FAILED(backBuffer->AddAttachedSurface(depthBuffer))) {
    return Fail("AddAttachedSurface(Inicia Zbuffer)");
  }
  return 0;
}

int Renderer::CreateDeviceAndViewport(REFCLSID deviceKind) {
  DDSURFACEDESC2 mode = {};
  mode.size = sizeof(mode);
  // In windowed mode this is the desktop's own depth, which no earlier step has checked.
  directDraw4->GetDisplayMode(&mode);
  if (mode.pixelFormat.rgbBitCount <= 8) return Fail("modo paletizado(Inicia)");
  if (FAILED(direct3D->CreateDevice(deviceKind, backBuffer, &device, nullptr))) {
    return Fail("no 3d hardware??");
  }
  // The viewport is added to the device, and the texture formats are the device's own, so both
  // steps come after CreateDevice.
  const int result = CreateViewport();
  if (result != 0) return result;
  return ChooseTextureFormats();
}

// Steps depend on each other: exclusive access comes before the mode change, the mode change
// before the flip chain, and the depth buffer before the device. A failure returns at once and
// leaves the objects made so far for the next Shutdown.
int Renderer::CreateFullScreenDevice(REFCLSID deviceKind) {
  windowed = 0;
  Shutdown();  // a second set-up starts from scratch

  if (FAILED(DirectDrawCreate(nullptr, &directDraw, nullptr)))
    return Fail("DirectDrawCreate(Inicia)");
  if (FAILED(directDraw->QueryInterface(&directDraw4))) return Fail("QueryInterface(Inicia)");
  // The newer interface keeps the object alive through its own reference, so the older one is no
  // longer needed.
  ReleaseAndClear(directDraw);
  if (FAILED(directDraw4->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN))) {
    return Fail("SetCooperativeLevel(Inicia)");
  }
  if (FAILED(directDraw4->QueryInterface(&direct3D))) return Fail("QueryInterface(Inicia)");
  FindDepthFormat(deviceKind);
  if (FAILED(directDraw4->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height),
                                         static_cast<DWORD>(bitsPerPixel), 0, 0))) {
    return Fail("SetDisplayMode(Inicia)");
  }
  DDSURFACEDESC2 description = {};
  description.size = sizeof(description);
  description.flags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  description.caps.caps =
      DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  // One back buffer plus the primary makes the two buffers that InitFullScreen clears.
  description.backBufferCount = 1;
  if (FAILED(directDraw4->CreateSurface(&description, &primary, nullptr))) {
    return Fail("CreateSurface(Inicia)");
  }
  DDSCAPS2 backCaps = {};
  backCaps.caps = DDSCAPS_BACKBUFFER;
  // The back buffer was created as part of the chain, so it is fetched here, not created.
  if (FAILED(primary->GetAttachedSurface(&backCaps, &backBuffer))) {
    return Fail("GetAttachedSurface(Inicia)");
  }
  const bool software = deviceKind == IID_IDirect3DRGBDevice;
  if (const int result = CreateDepthBuffer(deviceKind, software); result != 0) return result;
  return CreateDeviceAndViewport(deviceKind);
}

// Differs from the full-screen path in leaving the display mode alone and having no flip chain:
// the back buffer is a separate surface that Present blits to the primary.
int Renderer::CreateWindowedDevice(REFCLSID deviceKind, bool softwareKind) {
  if (softwareKind) windowed = 1;
  Shutdown();  // a second set-up starts from scratch; the window stays

  if (FAILED(DirectDrawCreate(nullptr, &directDraw, nullptr)))
    return Fail("DirectDrawCreate(Inicia)");
  if (FAILED(directDraw->QueryInterface(&directDraw4))) return Fail("QueryInterface(Inicia)");
  ReleaseAndClear(directDraw);
  if (FAILED(directDraw4->SetCooperativeLevel(window, DDSCL_NORMAL))) {
    return Fail("SetCooperativeLevel(Inicia)");
  }
  if (FAILED(directDraw4->QueryInterface(&direct3D))) return Fail("QueryInterface(Inicia)");
  FindDepthFormat(deviceKind);

  DDSURFACEDESC2 description = {};
  description.size = sizeof(description);
  description.flags = DDSD_CAPS;
  description.caps.caps = DDSCAPS_PRIMARYSURFACE;
  if (FAILED(directDraw4->CreateSurface(&description, &primary, nullptr))) {
    return Fail("CreateSurface1(Inicia)");
  }
  // The clipper keeps blits to the primary within the visible part of the window. The primary
  // holds its own reference, so the local one can be released at once.
  IDirectDrawClipper* clipper = nullptr;
  if (FAILED(directDraw4->CreateClipper(0, &clipper, nullptr)))
    return Fail("CreateClipper(Inicia)");
  clipper->SetHWnd(0, window);
  primary->SetClipper(clipper);
  clipper->Release();

  DDSURFACEDESC2 back = {};
  back.size = sizeof(back);
  // No pixel format is given, so the surface takes that of the display, as blitting to the primary
  // expects.
  back.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  back.caps.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  back.width = static_cast<DWORD>(width);
  back.height = static_cast<DWORD>(height);
  if (FAILED(directDraw4->CreateSurface(&back, &backBuffer, nullptr))) {
    return Fail("CreateSurface2(Inicia)");
  }
  if (const int result = CreateDepthBuffer(deviceKind, softwareKind); result != 0) return result;
  return CreateDeviceAndViewport(deviceKind);
}

int Renderer::CreateViewport() {
  if (FAILED(direct3D->CreateViewport(&viewport, nullptr))) {
    return Fail("CreateViewport(preparaviewport");
  }
  // A viewport has to belong to the device before it can be made the current one.
  device->AddViewport(viewport);
  D3DVIEWPORT2 parameters = {};
  parameters.size = sizeof(parameters);
  parameters.x = 0;
  parameters.y = 0;
  parameters.width = static_cast<DWORD>(width);
  parameters.height = static_cast<DWORD>(height);
  parameters.clipX = 0.0f;
  parameters.clipY = 0.0f;
  parameters.clipWidth = 1.0f;
  parameters.clipHeight = 1.0f;
  parameters.minZ = 0.0f;
  parameters.maxZ = 1.0f;
  viewport->SetViewport2(&parameters);
  device->SetCurrentViewport(viewport);
  return 0;
}

// Returns 1 only while exitOnError is 0, which lets callers write "return Fail(...)"; otherwise
// the process ends here. The quiet flag hides the message box but does not prevent the exit.
int Renderer::Fail(const char* text) {
  if (quiet == 0) MessageBoxA(window, text, "DX ERROR", MB_OK);
  if (exitOnError == 0) return 1;
  ExitProcess(1);
}

// Each object only if present, each pointer cleared; texture surfaces live until the process ends.
void Renderer::Shutdown() {
  // Objects go before those they were made from: viewport and device first, DirectDraw last. The
  // texture slots and their count are not touched, and a repeated call finds only null pointers.
  ReleaseAndClear(viewport);
  ReleaseAndClear(device);
  ReleaseAndClear(depthBuffer);
  ReleaseAndClear(direct3D);
  // Must run while directDraw4 is still held, since the call goes through it.
  if (directDraw4 != nullptr) directDraw4->RestoreDisplayMode();
  ReleaseAndClear(backBuffer);
  ReleaseAndClear(primary);
  ReleaseAndClear(directDraw4);
  ReleaseAndClear(directDraw);
}
