/*
 * Turns a scene material index into Direct3D texture stage states, either one texture on stage 0
 * or that texture with a lightmap on stage 1, while the caller's cache records what was set last.
 */
#include "effects/scene/scene_material.h"

#include "render/renderer.h"

void SetMaterial(MaterialCache& cache, const std::vector<SceneMaterial>& materials, int32_t index) {
  if (index == cache.lastMaterial) return;
  if (index < 0 || static_cast<size_t>(index) >= materials.size()) return;
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  const SceneMaterial& material = materials[index];
  if (material.mode == kMaterialTextured) {
    // A lightmapped material leaves stage 1 modulating, so it is switched off here; the operations
    // of stage 0 stay as they were.
    device->SetTexture(1, nullptr);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    if (material.textureSlot != cache.stage0Texture) {
      renderer.BindTexture(material.textureSlot);
      cache.stage0Texture = material.textureSlot;
    }
  } else if (material.mode == kMaterialLightmapped) {
    renderer.BindTextureStage(material.textureSlot, 0);
    renderer.BindTextureStage(material.lightmapSlot, 1);
    // Lets a textured material that follows with the same texture skip its bind.
    cache.stage0Texture = material.textureSlot;
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
  // Recorded for other modes too; an index outside the table has already returned and leaves the
  // cache untouched.
  cache.lastMaterial = index;
}
