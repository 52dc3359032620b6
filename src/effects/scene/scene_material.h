// Texture and stage states of the scene's materials, with a cache that skips repeated changes.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/scene/scene_types.h"

// Stands for "nothing bound by SetMaterial yet": no texture slot has this value.
constexpr uint32_t kNoCachedTexture = 0xFFFFFFFFu;

struct MaterialCache {
  int32_t lastMaterial = -1;
  uint32_t stage0Texture = kNoCachedTexture;

  // Forgets what is bound: others bind textures on stage 0 behind the cache's back.
  void Clear() {
    lastMaterial = -1;
    stage0Texture = kNoCachedTexture;
  }
};

// Sets the texture and stage states of material `index`: mode 1 binds its texture alone, mode 3
// its texture times its lightmap times two; other modes change nothing. Skips a repeat of the last
// material, and in mode 1 a texture that is already bound.
void SetMaterial(MaterialCache& cache, const std::vector<SceneMaterial>& materials, int32_t index);
