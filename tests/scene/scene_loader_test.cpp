/*
 * Checks the scene loader and the helpers beside it: path normalising, the name hash and map, the
 * pointer list and node sampling. The loader tests describe a small scene as a SceneSpec, change
 * parts of it, turn it into bytes with WriteScene and load those, so the byte layout and the
 * loaded fields are tested together. Good scenes go through MustLoad, with a TextureRequests that
 * records the texture names asked for; broken ones go through LoadError, which hands back the
 * message to compare. The tests build their own data and share no mutable state, so their order
 * does not matter.
 */
#include "effects/scene/scene_loader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "effects/scene/name_map.h"
#include "platform/win32/shell_path.h"
#include "scene/scene_fixture.h"
#include "support/run_process.h"

using namespace scenetest;

namespace {

// NormaliseTextureName rewrites its argument in place, so the stored name is first copied into a
// writable buffer. strncpy writes no terminator when the source fills the whole count; copying at
// most kMaxPath - 1 characters into a zeroed buffer keeps the last byte zero, and a longer name is
// cut.
std::string Normalised(const std::string& stored) {
  char buffer[kMaxPath] = {};
  std::strncpy(buffer, stored.c_str(), kMaxPath - 1);
  NormaliseTextureName(buffer);
  return buffer;
}

TEST(ShellPath, TextureNamesBecomeArchiveEntries) {
  // Backslash, slash and a drive colon all end the folder part, and only the last dot of what
  // remains starts the extension. So "a.b.c.png" loses just ".png", while the dot in "old.dir"
  // belongs to a folder and "file" gains ".tga" instead of being cut.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\maps\\stone.jpg", "stone.tga"},
      {"textures/wall.bmp", "wall.tga"},
      {"plain", "plain.tga"},
      {"a.b.c.png", "a.b.c.tga"},
      {"old.dir\\file", "file.tga"},
      {"D:stone.TGA", "stone.tga"},
      {"mixed/path\\to\\x.pcx", "x.tga"},
  };
  for (const auto& [stored, expected] : cases) EXPECT_EQ(Normalised(stored), expected) << stored;
}

TEST(ShellPath, HelpersStayInsideThePathBuffer) {
  char path[kMaxPath];
  // The fill leaves no terminator, so the zero written next alone decides the length. With the
  // extension the path would need 257 + 4 + 1 = 262 bytes against a buffer of 260, and the refused
  // call must leave the text as it was, which the length check confirms.
  std::memset(path, 'a', sizeof path);
  path[kMaxPath - 3] = '\0';  // 257 characters: no room for ".tga"
  EXPECT_EQ(PathAddExtensionA(path, ".tga"), FALSE);
  EXPECT_EQ(std::strlen(path), static_cast<size_t>(kMaxPath - 3));

  // TRUE does not mean that text was added: a name that already has an extension succeeds
  // unchanged.
  char withExtension[kMaxPath] = "dir\\name.png";
  EXPECT_EQ(PathAddExtensionA(withExtension, ".tga"), TRUE);
  EXPECT_STREQ(withExtension, "dir\\name.png");
  // A trailing separator stays with the last component, so the result here is "b\" and not an
  // empty name.
  EXPECT_STREQ(PathFindFileNameA("a\\b\\"), "b\\");
  EXPECT_STREQ(PathFindFileNameA("nothing"), "nothing");
  // A null extension stands for ".exe", as in the Windows function of the same name.
  char defaulted[kMaxPath] = "run";
  EXPECT_EQ(PathAddExtensionA(defaulted, nullptr), TRUE);
  EXPECT_STREQ(defaulted, "run.exe");
}

TEST(NameMapTest, HashFoldsHighBitsAndReadsSignedBytes) {
  // The hash shifts left by four bits and adds the next character: 97, then 97 * 16 + 98 = 1650,
  // then 1650 * 16 + 99 = 26499. With 2039 buckets the remainder is 26499 - 12 * 2039 = 2031.
  EXPECT_EQ(NameHash("abc"), 26499u);
  EXPECT_EQ(NameHash("abc") % NameMap<int>::kBucketCount, 2031u);
  // As a signed byte this character is -1, so the sum is 0xFFFFFFFF. Folding the top nibble back
  // flips 0xF0 in the low byte and clears the top, giving 0x0FFFFF0F; read as unsigned, the byte
  // would hash to 0xFF.
  EXPECT_EQ(NameHash("\xff"), 0x0FFFFF0Fu);
  // Eight characters push bits into the top nibble, which are folded back.
  uint32_t h = 0;
  for (char c : std::string("abcdefgh")) {
    h = (h << 4) + static_cast<uint32_t>(c);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h = h ^ (g >> 24) ^ g;
  }
  EXPECT_EQ(NameHash("abcdefgh"), h);
  EXPECT_EQ(NameHash("abcdefgh") & 0xF0000000u, 0u);
}

TEST(NameMapTest, FirstValueWinsAndNewKeysGoToTheFront) {
  NameMap<int> map;
  EXPECT_TRUE(map.Insert("stone", 1));
  EXPECT_FALSE(map.Insert("stone", 2));
  EXPECT_EQ(*map.Find("stone"), 1);
  EXPECT_EQ(map.Find("ston"), nullptr);
  // Keys whose hashes differ by 2039 share a bucket.
  const std::string a(1, static_cast<char>(1));
  std::string b;
  // The key of the single character 1 hashes to 1, so a two-character partner must satisfy 16 *
  // first + second = 2040. The search meets this at 120 and 120, the key "xx". Looking the pair up
  // instead of writing it in makes the collision visible, and the assertion after the loop guards
  // against finding none.
  for (int candidate = 2; candidate < 127 && b.empty(); ++candidate) {
    for (int second = 1; second < 127; ++second) {
      const std::string key{static_cast<char>(candidate), static_cast<char>(second)};
      if (NameHash(key.c_str()) % 2039 == NameHash(a.c_str()) % 2039) {
        b = key;
        break;
      }
    }
  }
  ASSERT_FALSE(b.empty());
  map.Insert(a.c_str(), 10);
  map.Insert(b.c_str(), 20);
  // The later key stands at the head of the shared bucket. Both lookups after this must therefore
  // compare whole keys, since the first entry in the chain is the wrong one for the older key.
  EXPECT_EQ(map.FrontKey(NameHash(a.c_str()) % 2039), b);
  EXPECT_EQ(*map.Find(a.c_str()), 10);
  EXPECT_EQ(*map.Find(b.c_str()), 20);
}

TEST(PtrListTest, GrowsByThirtyTwoKeepingOrder) {
  PtrList<int> list;
  int values[70];
  EXPECT_EQ(list.Capacity(), 32u);
  // The 33rd append raises the capacity from 32 to 64 and the 65th raises it to 96, so 70 items
  // cross two growth steps. The pointer comparison below shows that both moves kept the order and
  // the original addresses.
  for (int& v : values) list.Append(&v);
  EXPECT_EQ(list.Count(), 70u);
  EXPECT_EQ(list.Capacity(), 96u);
  for (uint32_t k = 0; k < 70; ++k) EXPECT_EQ(list[k], &values[k]);
}

TEST(SceneLoader, MaterialsLoadEachTextureOnceAndShareOneLightmap) {
  SceneSpec spec;
  spec.groups.push_back(TriangleGroup("floor", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "stone"));
  spec.materials = {{"stone", "C:\\art\\maps\\stone.jpg", "C:\\bake\\stone_lm.bmp", 3},
                    {"wood", "wood.png", "", 1},
                    {"stone2", "other\\stone.bmp", "anything", 3}};
  TextureRequests textures;
  auto scene = MustLoad(WriteScene(spec), textures);
  ASSERT_TRUE(scene);
  // Slots follow the order of first request: stone.tga gets 0, Laymaps.tga 1 and wood.tga 2. The
  // third material's path normalises to stone.tga as well, so it reuses slot 0 without a new
  // request. The two different lightmap names both lead to Laymaps.tga, so what the stored name
  // says does not matter, only that there is one.
  EXPECT_EQ(textures.names, (std::vector<std::string>{"stone.tga", "Laymaps.tga", "wood.tga"}));
  EXPECT_STREQ(scene->materials[0].textureName, "stone.tga");
  EXPECT_EQ(scene->materials[0].textureSlot, 0u);
  EXPECT_EQ(scene->materials[0].lightmapSlot, 1u);
  EXPECT_EQ(scene->materials[1].lightmapSlot, 65535u);  // no lightmap name, no slot
  EXPECT_EQ(scene->materials[2].textureSlot, 0u);
  EXPECT_EQ(scene->materials[2].lightmapSlot, 1u);
  EXPECT_EQ(scene->materials[2].index, 2);
}

TEST(SceneLoader, ObjectKindsFollowFlagAndNodeName) {
  // The skinned flag is decided before the name, so "movil banner" with the flag set is skinned
  // and not moving. Without the flag, "movil" anywhere in the name makes the object moving, and
  // the match is case-sensitive.
  const struct {
    const char* name;
    uint8_t skinned;
    ObjectKind kind;
  } cases[] = {
      {"puerta movil norte", 0, ObjectKind::kMoving},
      {"PUERTA MOVIL", 0, ObjectKind::kStatic},
      {"movil", 0, ObjectKind::kMoving},
      {"Movil", 0, ObjectKind::kStatic},
      {"wall", 1, ObjectKind::kSkinned},
      {"movil banner", 1, ObjectKind::kSkinned},
  };
  for (const auto& c : cases) {
    SceneSpec spec;
    spec.groups.push_back(TriangleGroup(c.name, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    spec.groups[0].objects[0].skinned = c.skinned;
    spec.materials = {{"stone", "stone.tga", "", 1}};
    TextureRequests textures;
    auto scene = MustLoad(WriteScene(spec), textures);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->groups[0].objects[0].kind, c.kind) << c.name;
  }
}

TEST(SceneLoader, KeyRunsRepeatAndStopAtTheKeyCount) {
  const KeyRun a{3, {0, 0, 0, 1}, {1, 0, 0}};
  const KeyRun b{0, {0, 0, 0, 1}, {2, 0, 0}};
  const KeyRun c{2, {0, 0, 1, 0}, {3, 0, 0}};
  const KeyRun d{4, {0, 0, 0, 1}, {4, 0, 0}};
  // A run's first number says how many keys it stands for. In the first case 3 + 0 + 2 fills the
  // track exactly, and the empty run b leaves no key with x = 2. In the second, 4 + 2 would give
  // six keys, so the last run supplies just one.
  const struct {
    int32_t keyCount;
    std::vector<KeyRun> runs;
    std::vector<float> xs;
  } cases[] = {
      {5, {a, b, c}, {1, 1, 1, 3, 3}},
      {5, {d, c}, {4, 4, 4, 4, 3}},  // the second run is cut to one key
      {0, {}, {}},
  };
  for (const auto& track : cases) {
    SceneSpec spec;
    spec.groups.push_back(TriangleGroup("floor", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}));
    spec.groups[0].nodes[0].keyCount = track.keyCount;
    spec.groups[0].nodes[0].runs = track.runs;
    spec.materials = {{"stone", "stone.tga", "", 1}};
    TextureRequests textures;
    auto scene = MustLoad(WriteScene(spec), textures);
    ASSERT_TRUE(scene);
    const std::vector<Keyframe>& keys = scene->groups[0].nodes[0].keys;
    ASSERT_EQ(keys.size(), track.xs.size());
    for (size_t k = 0; k < keys.size(); ++k) EXPECT_EQ(keys[k].position.x, track.xs[k]);
    // This picks the first case, where key 3 is the first one from run c and the only run with a
    // different rotation. Its stored 0, 0, 1, 0 must arrive as z = 1 and w = 0; a loader that
    // mixed up the scalar's place would fail here.
    if (track.keyCount == 5 && track.runs.size() == 3) {
      // Stored x, y, z, w; kept scalar first.
      EXPECT_EQ(keys[3].rotation.w, 0.0f);
      EXPECT_EQ(keys[3].rotation.z, 1.0f);
      EXPECT_EQ(keys[0].rotation.w, 1.0f);
    }
  }
}

TEST(SceneLoader, SampledTracksHoldTheirLastKey) {
  SceneNode node;
  Keyframe k0;
  Keyframe k1;
  k1.position = {10.0f, 0.0f, 0.0f};
  node.keys = {k0, k1};
  // Time counts in keys, so 0.25 lies a quarter of the way from key 0 to key 1 and gives x = 2.5;
  // m[3] holds the x translation. At and past the last key there is no next key to blend with, so
  // the value stays at 10, and a node without keys yields no offset.
  EXPECT_NEAR(SampleNode(node, 0.25f).m[3], 2.5f, 1e-5f);
  EXPECT_EQ(SampleNode(node, 1.0f).m[3], 10.0f);
  EXPECT_EQ(SampleNode(node, 7.5f).m[3], 10.0f);
  node.keys.clear();
  EXPECT_EQ(SampleNode(node, 3.0f).m[3], 0.0f);
}

TEST(SceneLoader, FacesThroughTheirListUseTheFirstMaterialOfAName) {
  SceneSpec spec;
  GroupSpec group = TriangleGroup("floor", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, "wood");
  group.objects[0].materialNames = {"stone", "wood"};
  // Slot 1 selects the name "wood" in the object's own list, and that name is then looked up among
  // the materials. Two are called wood, and the earlier one, index 1, wins.
  group.objects[0].faces[0].slot = 1;
  // A second object without names addresses the materials directly.
  ObjectSpec direct = group.objects[0];
  // The copy carries the name list with it, so it has to be emptied for slot 2 to be taken as a
  // material index. This reaches the second "wood", which a lookup by name cannot.
  direct.materialNames.clear();
  direct.faces[0].slot = 2;
  group.objects.push_back(direct);
  spec.groups.push_back(group);
  spec.materials = {
      {"stone", "stone.tga", "", 1}, {"wood", "wood.tga", "", 1}, {"wood", "other.tga", "", 3}};
  TextureRequests textures;
  auto scene = MustLoad(WriteScene(spec), textures);
  ASSERT_TRUE(scene);
  const SceneFace& face = scene->groups[0].objects[0].faces[0];
  EXPECT_EQ(face.slotAsRead, 1);
  EXPECT_EQ(face.material, 1);
  EXPECT_EQ(scene->groups[0].objects[1].faces[0].material, 2);
}

TEST(SceneLoader, FacePlanesAreRecomputedFromTheWinding) {
  SceneSpec spec;
  GroupSpec group = TriangleGroup("floor", {0, 0, 5}, {2, 0, 5}, {0, 2, 5});
  ObjectSpec flat = group.objects[0];
  flat.positions = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};  // on one line
  group.objects.push_back(flat);
  spec.groups.push_back(group);
  spec.materials = {{"stone", "stone.tga", "", 1}};
  TextureRequests textures;
  auto scene = MustLoad(WriteScene(spec), textures);
  ASSERT_TRUE(scene);
  // The edges (2, 0, 0) and (0, 2, 0) have the cross product (0, 0, 4), which becomes the unit
  // normal +z. The plane distance is minus the normal times a corner, here -5. For the three
  // points on one line the cross product is zero, and the normal must stay zero instead of
  // becoming NaN by a division.
  const SceneFace& face = scene->groups[0].objects[0].faces[0];
  EXPECT_EQ(face.normal.z, 1.0f);
  EXPECT_EQ(face.planeDistance, -5.0f);
  const SceneFace& degenerate = scene->groups[0].objects[1].faces[0];
  EXPECT_EQ(degenerate.normal.LengthSquared(), 0.0f);
}

TEST(SceneLoader, LastCameraIsActiveAndSetsTheLength) {
  SceneSpec spec;
  GroupSpec first = TriangleGroup("floor", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  first.nodes.push_back(Node("camera one", 7));
  first.cameras = {1};
  GroupSpec second = first;
  second.nodes.push_back(Node("camera two", 40));
  // The order of this list matters, not the node order: node 1 comes last, so it wins over node 2
  // and over the camera of the first group. The length is then that node's 7, although node 2 has
  // 40.
  second.cameras = {2, 1};
  second.values = {5, 6, 7};
  spec.groups = {first, second};
  spec.materials = {{"stone", "stone.tga", "", 1}};
  TextureRequests textures;
  auto scene = MustLoad(WriteScene(spec), textures);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->cameraGroup, 1);
  EXPECT_EQ(scene->camera.nodeIndex, 1);
  EXPECT_EQ(scene->sceneLength, 7.0f);
  EXPECT_EQ(scene->camera.fieldOfView, 60.0f);
  EXPECT_EQ(scene->camera.farDistance, 10000.0f);

  // Without a camera, the last node read sets the length.
  spec.groups[0].cameras.clear();
  spec.groups[1].cameras.clear();
  scene = MustLoad(WriteScene(spec), textures);
  ASSERT_TRUE(scene);
  EXPECT_FALSE(scene->hasCamera);
  EXPECT_EQ(scene->sceneLength, 40.0f);
}

TEST(SceneLoader, TorchNeedsItsLightAndTakesTheLastFlameNode) {
  SceneSpec spec;
  GroupSpec group = TriangleGroup("floor", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  group.nodes.push_back(Node("Spray antorcha mano"));
  group.nodes.push_back(Node("luz antorcha"));
  group.nodes.push_back(Node("Spray antorcha mano"));
  // The floor's node is index 0, so index 3 is the second flame node, and the light hangs on it.
  // The torch and light pointers are compared with addresses inside the loaded scene's node list,
  // so that list must not be reallocated once they are taken.
  group.lights = {{3, {"floor"}}};
  spec.groups.push_back(group);
  spec.materials = {{"stone", "stone.tga", "", 1}};
  TextureRequests textures;
  auto scene = MustLoad(WriteScene(spec), textures);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->torchNode, &scene->groups[0].nodes[3]);
  ASSERT_EQ(scene->lights.Count(), 1u);
  EXPECT_EQ(scene->lights[0]->node, &scene->groups[0].nodes[3]);
  EXPECT_EQ(scene->lights[0]->excludedNames, std::vector<std::string>{"floor"});

  // Both flame nodes are still in the scene; moving the light to node 0 is enough to leave the
  // torch pointer null.
  spec.groups[0].lights = {{0, {}}};  // a light, but not the torch's
  scene = MustLoad(WriteScene(spec), textures);
  ASSERT_TRUE(scene);
  EXPECT_EQ(scene->torchNode, nullptr);
}

// A scene of one triangle group with a skin, for the fault cases to break.
SceneSpec SkinnedSpec() {
  SceneSpec spec;
  GroupSpec group = TriangleGroup("banner", {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  group.nodes.push_back(Node("bone"));
  group.skin = true;
  group.skinObject = 0;
  group.bones = {{{{{0, 0, 0}, 0, 1.0f, 1}, {{1, 0, 0}, 1, 1.0f, 1}}, 1}};
  group.objects[0].skinned = 1;
  group.cameras = {0};
  group.lights = {{1, {}}};
  spec.groups.push_back(group);
  spec.materials = {{"stone", "stone.tga", "", 1}};
  return spec;
}

// Loads bytes that are expected to fail, under a fixed name that the messages must then begin
// with. A fault must yield no scene at all, so a partly filled one counts as a failure here.
std::string LoadError(const std::vector<uint8_t>& bytes) {
  TextureRequests textures;
  SceneLoadResult result = LoadSceneFromBytes("kk4.msh", bytes, textures.Loader());
  EXPECT_EQ(result.scene, nullptr);
  return result.error;
}

TEST(SceneLoader, FaultsAreReportedWithFileFieldAndOffset) {
  // Offsets of the skinned fixture: group count 4, node count 4, node 0 (136 + 22), node 1.
  const size_t node1 = 4 + 4 + 158;
  const size_t lights = node1 + 158;
  const size_t skin = lights + 4 + 20 + 1;
  const size_t objects = skin + 4 + 4 + 4 + 2 * 24 + 4;
  const size_t faces = objects + 4 + 4 + 36 + 4;
  ASSERT_FALSE(LoadError({}).empty());

  const struct {
    const char* what;
    std::function<void(SceneSpec&)> breakIt;
    std::string expected;
  } cases[] = {
      {"face vertex", [](SceneSpec& s) { s.groups[0].objects[0].faces[0].index[1] = 3; },
       "group 0 object 0 face 0 vertex index at offset " + std::to_string(faces + 4)},
      {"negative vertex", [](SceneSpec& s) { s.groups[0].objects[0].faces[0].index[0] = -1; },
       "face 0 vertex index at offset " + std::to_string(faces)},
      {"object node", [](SceneSpec& s) { s.groups[0].objects[0].node = 2; },
       "group 0 object 0 node index"},
      {"light node", [](SceneSpec& s) { s.groups[0].lights[0].node = 9; },
       "group 0 light 0 node index at offset " + std::to_string(lights + 4)},
      {"bone node", [](SceneSpec& s) { s.groups[0].bones[0].node = 5; },
       "group 0 skin bone 0 node index"},
      {"skin object", [](SceneSpec& s) { s.groups[0].skinObject = 1; },
       "group 0 skin skinned object index at offset " + std::to_string(skin + 4)},
      {"influence vertex", [](SceneSpec& s) { s.groups[0].bones[0].influences[1].vertex = 3; },
       "influence 1 vertex index at offset " + std::to_string(skin + 12 + 24 + 12)},
      {"camera node", [](SceneSpec& s) { s.groups[0].cameras = {2}; }, "group 0 camera node index"},
      {"unknown material", [](SceneSpec& s) { s.groups[0].objects[0].materialNames = {"gold"}; },
       "group 0 object 0 material name"},
      {"slot outside list", [](SceneSpec& s) { s.groups[0].objects[0].faces[0].slot = 1; },
       "face 0 material slot at offset " + std::to_string(faces + 76)},
      {"global slot",
       [](SceneSpec& s) {
         s.groups[0].objects[0].materialNames.clear();
         s.groups[0].objects[0].faces[0].slot = 1;
       },
       "face 0 material slot"},
  };
  // The intact scene is built and loaded anew for each case, so the error can come only from the
  // one edit. Most edits use the first value out of range, such as vertex 3 of three or node 2 of
  // two, which catches a bound that is off by one.
  for (const auto& c : cases) {
    SceneSpec spec = SkinnedSpec();
    {
      TextureRequests textures;
      ASSERT_TRUE(MustLoad(WriteScene(spec), textures)) << "the fixture itself loads";
    }
    c.breakIt(spec);
    const std::string error = LoadError(WriteScene(spec));
    EXPECT_NE(error.find("kk4.msh: "), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

// A NaN, an infinity or a number far past any scene, wherever a float is read, stops the load at
// that field: such a value would reach the device's vertices, the skin or the light as it is.
TEST(SceneLoader, NonFiniteAndAbsurdNumbersStopTheLoadAtTheirField) {
  // NaN needs its own cases beside infinity because its ordered comparisons are false: a check
  // that only asks whether a value is too small or too large lets it through. The 1e7 offset is
  // finite and tests the limit of one million itself.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::function<void(SceneSpec&)> breakIt;
    std::string field;
  } cases[] = {
      {"NaN vertex", [&](SceneSpec& s) { s.groups[0].objects[0].positions[1].y = nan; },
       "group 0 object 0 vertex position"},
      {"infinite key", [&](SceneSpec& s) { s.groups[0].nodes[0].runs[0].position.x = -inf; },
       "node 0 key run"},
      {"huge influence offset",
       [&](SceneSpec& s) { s.groups[0].bones[0].influences[0].offset.z = 1e7f; },
       "influence offset"},
      {"NaN weight", [&](SceneSpec& s) { s.groups[0].bones[0].influences[1].weight = nan; },
       "influence weight"},
      {"infinite texture coordinate",
       [&](SceneSpec& s) { s.groups[0].objects[0].faces[0].uv[3] = inf; }, "texture coordinates"},
      {"NaN lightmap coordinate",
       [&](SceneSpec& s) { s.groups[0].objects[0].faces[0].lightmapUv[0] = nan; },
       "lightmap coordinates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SceneSpec spec = SkinnedSpec();
    c.breakIt(spec);
    const std::string error = LoadError(WriteScene(spec));
    EXPECT_NE(error.find("kk4.msh: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
    EXPECT_NE(error.find("is not a number within +-1e+06"), std::string::npos) << error;
  }
}

TEST(SceneLoader, CountsAreCheckedAgainstTheBytesLeft) {
  const std::vector<uint8_t> good = WriteScene(SkinnedSpec());
  // Every cut of the file is refused with the field it ends in; none reads past the end.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    const std::vector<uint8_t> shorter(good.begin(), good.begin() + static_cast<long>(cut));
    const std::string error = LoadError(shorter);
    EXPECT_TRUE(error.find("the file ends") != std::string::npos ||
                error.find("left") != std::string::npos)
        << cut << ": " << error;
  }

  // A count is compared with the bytes left. 200000000 vertices of 12 bytes come to 2400000000
  // bytes, more than a signed 32-bit integer holds, so that product must not be formed in one.
  // Keys need a separate limit, because one short run can stand for many of them and the bytes
  // left prove nothing.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string expected;
  } cases[] = {
      {"huge group count", Bytes().I32(0x7FFFFFFF).I32(0).data,
       "group count at offset 0: count 2147483647 needs at least"},
      {"negative group count", Bytes().I32(-4).data, "group count at offset 0: negative count"},
      {"huge vertex count",
       Bytes()
           .I32(1)
           .I32(1)
           .Name("n")
           .I32(0)
           .I32(0)
           .I32(0)
           .U8(0)
           .I32(1)
           .I32(200000000)
           .Raw(std::vector<uint8_t>(64).data(), 64)
           .data,
       "group 0 object 0 vertex count at offset 153: count 200000000 needs at least"},
      {"huge key count",
       Bytes()
           .I32(1)
           .I32(1)
           .Name("n")
           .I32(0x7FFFFFFF)
           .Raw(std::vector<uint8_t>(64).data(), 64)
           .data,
       "group 0 node 0 key count at offset 136: the tracks hold more than"},
      {"unterminated name",
       [] {
         Bytes b;
         b.I32(1).I32(1);
         // A name field is 128 bytes, and here no byte of it is zero. The search for the end must
         // stop at the field's border and not run on into the zeros that follow.
         std::vector<uint8_t> name(128, 'x');
         b.Raw(name.data(), name.size());
         return b.I32(0).I32(0).data;
       }(),
       "group 0 node 0 name at offset 8: the name has no end"},
  };
  for (const auto& c : cases) {
    const std::string error = LoadError(c.bytes);
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
  }
}

TEST(SceneLoader, MissingFileIsNamed) {
  TextureRequests textures;
  const SceneLoadResult result = LoadScene("/nonexistent-folder/kk4.msh", textures.Loader());
  EXPECT_EQ(result.scene, nullptr);
  EXPECT_NE(result.error.find("/nonexistent-folder/kk4.msh: the scene file is missing"),
            std::string::npos);

  // And a file on disk is read whole.
  const testsupport::TempFolder folder;
  const std::filesystem::path path = folder.Path() / "kk4.msh";
  const std::vector<uint8_t> bytes = WriteScene(SkinnedSpec());
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before LoadScene opens it. Binary mode keeps bytes that look like line ends unchanged.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const SceneLoadResult loaded = LoadScene(path.string(), textures.Loader());
  ASSERT_TRUE(loaded.scene) << loaded.error;
  EXPECT_EQ(loaded.scene->groups[0].skin.bones[0].influences[1].offset.x, 1.0f);
}

}  // namespace
