// The scene's pictures: tiling procedural textures for its materials and the flame sprite.
#pragma once

#include <string>
#include <vector>

#include "content/image.h"

namespace content::scene {

struct NamedPicture {
  std::string entry;  // archive entry name
  Image image;
};

// One picture per texture entry the scene's materials name.
std::vector<NamedPicture> DrawSceneTextures();
// A soft flame with alpha, white at its core, for additive billboards.
Image DrawFireSprite();

}  // namespace content::scene
