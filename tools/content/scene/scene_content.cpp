/*
 * Assembles the scene model and its lightmap from the set description, and hands out the results
 * as archive entries and as encoded scene bytes. AddSceneContent and BuildSceneFile both draw on
 * TheBuiltScene, so the atlas and the model come from the same bake.
 */
#include "content/scene/scene_content.h"

#include "content/scene/light_baker.h"
#include "content/scene/scene_set.h"
#include "content/scene/scene_textures.h"
#include "content/scene/scene_writer.h"

namespace content {
namespace scene {

BuiltScene BuildScene(int bakeThreads) {
  SetDescription set = DescribeSet();
  BuiltScene built;

  std::vector<BakeLight> lights;
  for (const SetLight& light : set.lights) lights.push_back(light.bake);
  lights.push_back(set.torchOnWall);
  BakeSettings settings;
  settings.atlasSize = kAtlasSize;
  settings.ambient = SetAmbient;
  settings.threads = bakeThreads;
  // Baking comes before AppendStaticObjects because it stores the chart rectangles in set.statics.
  built.lightmap = BakeLightmap(set.statics, lights, settings, &built.texelSize);

  Group statics;
  AppendStaticObjects(set.statics, set.materials, kAtlasSize, statics);
  for (const SetLight& light : set.lights) {
    statics.nodes.push_back(
        {light.name, std::vector<Key>(kSceneKeys, Key{{}, light.bake.position})});
    // The light refers to the node just appended: with 12 nodes before it, the index is 12.
    statics.lights.push_back(
        {static_cast<int32_t>(statics.nodes.size()) - 1, light.bake.colour, light.bake.excluded});
  }
  built.model.groups.push_back(std::move(statics));
  for (Group& group : set.movingGroups) built.model.groups.push_back(std::move(group));
  built.model.groups.push_back(std::move(set.cameraGroup));
  // The materials move last, since AppendStaticObjects needs them earlier.
  built.model.materials = std::move(set.materials);
  return built;
}

const BuiltScene& TheBuiltScene() {
  // Built on first use; the language makes concurrent first callers wait for it.
  static const BuiltScene built = BuildScene();
  return built;
}

}  // namespace scene

void AddSceneContent(ArchiveWriter& archive) {
  for (const scene::NamedPicture& picture : scene::DrawSceneTextures()) {
    archive.Add(picture.entry, EncodeTga24(picture.image));
  }
  archive.Add("Laymaps.tga", EncodeTga24(scene::TheBuiltScene().lightmap));
  archive.Add("firepart.tga", EncodeTga32(scene::DrawFireSprite()));
}

std::vector<uint8_t> BuildSceneFile() { return scene::EncodeScene(scene::TheBuiltScene().model); }

}  // namespace content
