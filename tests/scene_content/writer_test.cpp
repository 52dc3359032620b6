// The scene writer: key runs, stored texture names and the byte layout, read back independently.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "content/scene/scene_writer.h"
#include "scene_content/scene_file_reader.h"

namespace content::scene {
namespace {

// Builds a turn by angle about z as a unit quaternion w, x, y, z, which takes the half angle;
// angle 0 gives 1, 0, 0, 0. The position comes from one number but has three different components,
// so KeyAt(2) lies at 2, 4, -2 and a swapped axis shows.
Key KeyAt(double x, double angle = 0) {
  return {{std::cos(angle / 2), 0, 0, std::sin(angle / 2)}, {x, 2 * x, -x}};
}

TEST(KeyRuns, RepeatedKeysBecomeOneRunEach) {
  const Key a = KeyAt(1), c = KeyAt(3, 0.5);
  const std::vector<KeyRun> runs = EncodeKeyRuns({a, a, a, c, c});
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].repeat, 3);
  EXPECT_EQ(runs[0].key, StoreKey(a));
  EXPECT_EQ(runs[1].repeat, 2);
  EXPECT_EQ(runs[1].key, StoreKey(c));
  EXPECT_TRUE(EncodeKeyRuns({}).empty());
}

TEST(KeyRuns, ARunStopsAtTheLargestRepeatCount) {
  // The repeat count is 16 bits wide in the file, so 70000 equal keys need a full run of 65535 and
  // a second one of 4465.
  const std::vector<KeyRun> runs = EncodeKeyRuns(std::vector<Key>(70000, KeyAt(5)));
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].repeat, 65535);
  EXPECT_EQ(runs[1].repeat, 70000 - 65535);
}

TEST(KeyRuns, KeysThatDifferOnlyBelowStoredPrecisionOrBySignRepeat) {
  const Key a = KeyAt(1, 0.3);
  Key nearly = a;
  // On the stored scale this is about 0.003 of a unit: z is 4896.64 before and after, and both
  // round to 4897.
  nearly.rotation.z += 1e-7;
  Key negated = a;
  // A quaternion and its negative are the same rotation, so the encoder has to bring both to one
  // sign before it compares keys.
  negated.rotation = {-a.rotation.w, -a.rotation.x, -a.rotation.y, -a.rotation.z};
  EXPECT_EQ(EncodeKeyRuns({a, nearly, negated}).size(), 1u);
  // The stored rotation is x, y, z, w scaled by 32767.
  const StoredKey stored = StoreKey(a);
  // With an angle of 0.3 the half angle is 0.15, which stores z as 4897 and w as 32399. KeyAt puts
  // w first, so these indices also pin the change of order.
  EXPECT_EQ(stored.rotation[2], std::lround(std::sin(0.15) * 32767));
  EXPECT_EQ(stored.rotation[3], std::lround(std::cos(0.15) * 32767));
}

// Either slash ends a folder, and only the last extension goes: b.c.png keeps its inner dot. The
// dot in old.maps belongs to a folder, so wall has no extension to lose and just gains one.
TEST(TextureEntryName, KeepsTheBaseNameAsTarga) {
  const struct {
    const char* stored;
    const char* entry;
  } cases[] = {
      {"C:\\kk4\\maps\\stone.jpg", "stone.tga"},
      {"D:/texturas/marmol.jpg", "marmol.tga"},
      {"oro.jpg", "oro.tga"},
      {"..\\old.maps\\wall", "wall.tga"},
      {"a\\b.c.png", "b.c.tga"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextureEntryName(c.stored), c.entry) << c.stored;
}

// The smallest scene that puts at least one entry in every list of the layout. Most neighbouring
// values differ, so a field written in the wrong place reads back wrong.
SceneModel TinyScene() {
  SceneModel scene;
  Group group;
  // Three keys make two runs here, so a writer that mixes up the key count and the run count is
  // caught.
  group.nodes.push_back({"Caja movil", {KeyAt(1), KeyAt(1), KeyAt(2)}});
  group.nodes.push_back({"Hueso", {KeyAt(0)}});
  group.lights.push_back({1, {0.5, 0.25, 1}, {"Caja movil"}});
  group.hasSkin = true;
  group.skin.object = 0;
  // Each inner group is offset, vertex, weight and the assign flag; the last 1 is the bone's node.
  // One flag is false and the other true, so both stored values are seen.
  group.skin.bones.push_back({{{{1, 2, 3}, 2, 0.5f, false}, {{4, 5, 6}, 1, 1.0f, true}}, 1});
  Object object;
  object.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Face face;
  face.index = {0, 1, 2};
  face.uv = {0, 0, 1, 0, 0, 1};
  face.lightmapUv = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  face.slot = 0;
  object.faces = {face};
  object.node = 0;
  object.skinned = true;
  object.materialNames = {"Piedra"};
  group.objects.push_back(object);
  group.values = {7, 8};
  group.cameras = {1};
  scene.groups.push_back(group);
  scene.materials.push_back({"Piedra", "C:\\maps\\stone.jpg", "lm.bmp", kModeLightmapped});
  return scene;
}

TEST(EncodeScene, WritesTheLayoutFieldByField) {
  const std::vector<uint8_t> bytes = EncodeScene(TinyScene());
  // group count; 2 nodes (name, K, runs of 22 bytes, unused); light; skin; object; values;
  // cameras; materials of 404 bytes.
  const size_t expected = 4 + 4 + (128 + 4 + 2 * 22 + 4) + (128 + 4 + 22 + 4) + 4 +
                          (4 + 12 + 4 + 128) + 1 + (4 + 4 + 4 + 2 * 24 + 4) + 4 +
                          (4 + 3 * 12 + 4 + 80 + 4 + 1 + 4 + 128) + 4 + 8 + 4 + 4 + 4 + 404;
  // The sum is 1256. A run's 22 bytes are the count (2), four 16-bit rotation parts (8) and three
  // floats (12); a face takes 80 and an influence 24 with its padding. A wrong size stops the test
  // before the reader gets lost in the bytes.
  ASSERT_EQ(bytes.size(), expected);
  const scenefile::File file = scenefile::Read(bytes);
  EXPECT_EQ(file.bytesRead, bytes.size());
  ASSERT_EQ(file.groups.size(), 1u);
  const scenefile::Group& g = file.groups[0];
  ASSERT_EQ(g.nodes.size(), 2u);
  EXPECT_EQ(g.nodes[0].name, "Caja movil");
  EXPECT_EQ(g.nodes[0].keyCount, 3);
  ASSERT_EQ(g.nodes[0].runs.size(), 2u);
  EXPECT_EQ(g.nodes[0].runs[0].repeat, 2);
  EXPECT_FLOAT_EQ(g.nodes[0].runs[1].position[1], 4.0f);
  // The reader gives w first again. One stored step is 1/32767, about 0.00003, so the tolerance
  // allows for the rounding.
  EXPECT_NEAR(g.nodes[0].runs[0].rotation[0], 1.0f, 1e-4);
  ASSERT_EQ(g.lights.size(), 1u);
  EXPECT_EQ(g.lights[0].node, 1);
  EXPECT_FLOAT_EQ(g.lights[0].values[1], 0.25f);
  ASSERT_EQ(g.lights[0].excluded.size(), 1u);
  EXPECT_EQ(g.lights[0].excluded[0], "Caja movil");
  ASSERT_TRUE(g.hasSkin);
  EXPECT_EQ(g.skinObject, 0);
  ASSERT_EQ(g.bones.size(), 1u);
  ASSERT_EQ(g.bones[0].influences.size(), 2u);
  EXPECT_EQ(g.bones[0].influences[0].vertex, 2);
  EXPECT_FLOAT_EQ(g.bones[0].influences[0].weight, 0.5f);
  EXPECT_EQ(g.bones[0].influences[0].assign, 0);
  EXPECT_EQ(g.bones[0].influences[1].assign, 1);
  EXPECT_FLOAT_EQ(g.bones[0].influences[1].offset[2], 6.0f);
  EXPECT_EQ(g.bones[0].node, 1);
  ASSERT_EQ(g.objects.size(), 1u);
  const scenefile::Object& o = g.objects[0];
  EXPECT_EQ(o.vertices.size(), 3u);
  ASSERT_EQ(o.faces.size(), 1u);
  EXPECT_EQ(o.faces[0].index, (std::array<int32_t, 3>{0, 1, 2}));
  EXPECT_FLOAT_EQ(o.faces[0].lightmapUv[5], 0.6f);
  EXPECT_EQ(o.node, 0);
  EXPECT_EQ(o.skinned, 1);
  EXPECT_EQ(o.materialNames, std::vector<std::string>{"Piedra"});
  EXPECT_EQ(g.values, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(g.cameras, std::vector<int32_t>{1});
  ASSERT_EQ(file.materials.size(), 1u);
  EXPECT_EQ(file.materials[0].name, "Piedra");
  EXPECT_EQ(file.materials[0].texture, "C:\\maps\\stone.jpg");
  EXPECT_EQ(file.materials[0].lightmap, "lm.bmp");
  // The literal pins the number in the file; comparing with kModeLightmapped would let a changed
  // constant pass unnoticed.
  EXPECT_EQ(file.materials[0].mode, 3);
}

TEST(EncodeScene, RefusesNamesThatDoNotFitTheirField) {
  SceneModel scene = TinyScene();
  scene.groups[0].nodes[0].name = std::string(128, 'a');
  EXPECT_THROW(EncodeScene(scene), std::invalid_argument);
  // The field has 128 bytes, so the longest name accepted leaves one over. The light still
  // excludes the node by its former name, and the writer does not refuse that.
  scene.groups[0].nodes[0].name = std::string(127, 'a');
  EXPECT_NO_THROW(EncodeScene(scene));
}

}  // namespace
}  // namespace content::scene
