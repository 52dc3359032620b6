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
// A soft, faint flame puff with alpha for additive billboards: many overlap in one fire.
Image DrawFireSprite();

}  // namespace content::scene
