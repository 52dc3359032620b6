// Freeing the texture slots, for a run that begins again from its start-up.
#include "render/release.h"
#include "render/renderer.h"

void Renderer::ReleaseTextures() {
  if (device != nullptr) {
    for (int stage = 0; stage < kTextureStageCount; ++stage)
      device->SetTexture(static_cast<DWORD>(stage), nullptr);
  }
  for (int32_t slot = 0; slot < textureCount && slot < kMaxTextureSlots; ++slot) {
    ReleaseAndClear(textures[slot]);
    ReleaseAndClear(textureSurfaces[slot]);
    ReleaseAndClear(palettes[slot]);
    delete[] indexCopies[slot];
    indexCopies[slot] = nullptr;
    indexCopyWidth[slot] = 0;
    indexCopyHeight[slot] = 0;
  }
  textureCount = 0;
}
