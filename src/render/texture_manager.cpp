// Texture slots: the creation frame every picture loader fills a new texture through, and the
// dispatch from a picture format to its loader.
#include "render/picture_loaders.h"
#include "render/release.h"

// Builds the texture in the next slot and returns that slot's number, or kNoTexture. textureCount
// grows only at the very end, so a failed call leaves the slot to be used by the next one.
uint32_t Renderer::CreateTexture(int32_t width, int32_t height, const DDPIXELFORMAT& format,
                                 const TextureRowFill& fillRow) {
  Renderer& renderer = *this;
  const int32_t slot = renderer.textureCount;
  if (slot < 0 || slot >= kMaxTextureSlots) return kNoTexture;
  if (renderer.directDraw4 == nullptr || width <= 0 || height <= 0) return kNoTexture;

  DDSURFACEDESC2 description = {};
  description.size = sizeof(description);
  description.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
  description.width = static_cast<DWORD>(width);
  description.height = static_cast<DWORD>(height);
  description.pixelFormat = format;
  description.caps.caps = DDSCAPS_TEXTURE;

  // References into the slot arrays: the calls below write straight into the slot, so each failure
  // path must leave null there again.
  IDirectDrawSurface4*& surface = renderer.textureSurfaces[slot];
  IDirect3DTexture2*& texture = renderer.textures[slot];
  if (FAILED(renderer.directDraw4->CreateSurface(&description, &surface, nullptr))) {
    surface = nullptr;
    return kNoTexture;
  }
  if (FAILED(surface->QueryInterface(&texture))) {
    texture = nullptr;
    ReleaseAndClear(surface);
    return kNoTexture;
  }

  DDSURFACEDESC2 locked = {};
  locked.size = sizeof(locked);
  HRESULT result;
  // A busy surface is asked again at once; any other result, success or failure, ends the loop.
  do {
    result = surface->Lock(nullptr, &locked, 0, nullptr);
  } while (result == DDERR_WASSTILLDRAWING);

  // An 8-bit format takes one byte per pixel, a 16-bit one two. For the latter a pitch of 513
  // gives a row step of 512.
  const int32_t bytesPerPixel = format.rgbBitCount <= 8 ? 1 : 2;
  // The row step is the pitch in whole pixels; a pitch shorter than a row cannot hold the picture.
  const int64_t rowStep = locked.pitch / bytesPerPixel * bytesPerPixel;
  const bool usable = SUCCEEDED(result) && locked.surface != nullptr &&
                      rowStep >= static_cast<int64_t>(width) * bytesPerPixel;
  if (!usable) {
    // Only a lock that succeeded may be undone.
    if (SUCCEEDED(result)) surface->Unlock(nullptr);
    ReleaseAndClear(texture);
    ReleaseAndClear(surface);
    return kNoTexture;
  }

  auto* row = static_cast<uint8_t*>(locked.surface);
  for (int32_t y = 0; y < height; ++y, row += rowStep) fillRow(y, row);
  surface->Unlock(nullptr);
  return static_cast<uint32_t>(renderer.textureCount++);
}

// A format without a loader gives kNoTexture before the archive is used.
uint32_t Renderer::LoadTexture(DataArchive* archive, const char* name, int32_t format) {
  const PictureLoader loader = PictureLoaderFor(format);
  if (loader == nullptr) return kNoTexture;
  return loader(*this, archive, name);
}
