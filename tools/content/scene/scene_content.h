// The scene effect's content: "kk4.msh" beside the archive, and in the archive the textures its
// materials name, the baked lightmap atlas "Laymaps.tga" and the flame sprite "firepart.tga".
#pragma once

#include <cstdint>
#include <vector>

#include "content/archive_writer.h"
#include "content/image.h"
#include "content/scene/scene_model.h"

namespace content {

void AddSceneContent(ArchiveWriter& archive);

// The bytes of "kk4.msh".
std::vector<uint8_t> BuildSceneFile();

namespace scene {

constexpr int kAtlasSize = 512;

struct BuiltScene {
  SceneModel model;
  Image lightmap{kAtlasSize, kAtlasSize};
  double texelSize = 0;  // world units per lightmap texel
};

// Describes, bakes and assembles the scene; the same every time (built once per process).
const BuiltScene& TheBuiltScene();
BuiltScene BuildScene(int bakeThreads = 0);

}  // namespace scene
}  // namespace content
