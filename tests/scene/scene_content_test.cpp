// The content builder's scene, read by the loader: everything the effect's story needs is there.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "archive/data_archive.h"
#include "effects/scene/scene_effect.h"
#include "scene/scene_fixture.h"

namespace {

// Loads the generated scene and archive from ZORVAK_DATA and checks that they hold what the effect
// needs. LoadScene calls a lookup that creates no textures but notes the names the archive lacks.
// Camera, length, torch node, skin and material modes are checked next, and SceneEffect then takes
// over the scene and has to fill its moving list and octree from it.
TEST(GeneratedScene, LoadsWithEverythingTheTimelineUses) {
  ArchiveOpenResult opened = DataArchive::OpenPath(std::string(ZORVAK_DATA) + "/zorvak.dat");
  ASSERT_TRUE(opened.archive) << opened.message;
  DataArchive& archive = *opened.archive;
  std::set<std::string> missing;
  const SceneTextureLoader lookUp = [&](const char* name) {
    if (!archive.Find(name)) missing.insert(name);
    return 0u;
  };
  SceneLoadResult result = LoadScene(std::string(ZORVAK_DATA) + "/kk4.msh", lookUp);
  ASSERT_TRUE(result.scene) << result.error;
  // The name is read only when the check fails, so an empty set is not dereferenced.
  EXPECT_TRUE(missing.empty()) << *missing.begin();
  EXPECT_TRUE(archive.Find("firepart.tga"));
  EXPECT_TRUE(archive.Find("Laymaps.tga"));

  const Scene& scene = *result.scene;
  ASSERT_TRUE(scene.hasCamera);
  EXPECT_GE(scene.sceneLength, 2300.0f);
  ASSERT_NE(scene.torchNode, nullptr);
  int skinned = 0;
  size_t bones = 0;
  std::set<int32_t> modes;
  for (const SceneGroup& group : scene.groups) {
    if (group.hasSkin) {
      ++skinned;
      bones = group.skin.bones.size();
    }
  }
  for (const SceneMaterial& material : scene.materials) modes.insert(material.mode);
  EXPECT_EQ(skinned, 1);
  EXPECT_GE(bones, 4u);
  EXPECT_TRUE(modes.count(1) == 1 && modes.count(3) == 1);

  SceneEffect effect;
  // Comes after the scene checks because the move takes the scene away from result.
  effect.Prepare(std::move(result.scene), 0);
  // Entries 3 to 12 of the moving list have their windows.
  EXPECT_GE(effect.moving.entries.Count(), 13u);
  EXPECT_FALSE(effect.octree.bigList.empty());
  EXPECT_GT(effect.octree.polygons.size(), 1000u);
}

}  // namespace
