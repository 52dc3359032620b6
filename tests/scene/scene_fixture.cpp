/*
 * Writes scene specifications out in the binary scene format and connects the global renderer to a
 * recording device. WriteScene emits counts followed by their items, group by group, with the
 * materials last. This order has to match what LoadSceneFromBytes reads, as no tags are written
 * that could reveal a misplaced field. MustLoad sends such bytes through the loader. The math
 * tables and the headless option are set up once, before the first test runs.
 */
#include "scene/scene_fixture.h"

#include <gtest/gtest.h>

#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"

namespace scenetest {

namespace {

class MathTablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::GetOptions().headless = true;
    InitMathTables();
  }
};
// Registered while globals are initialised, ahead of main running the tests. GoogleTest owns the
// environment and deletes it, so it must not be deleted through this pointer.
const auto* const kMathTables = ::testing::AddGlobalTestEnvironment(new MathTablesEnvironment);

void WriteNode(Bytes& out, const NodeSpec& node) {
  // keyCount is written as given and not checked against the runs, whose repeats have to add up to
  // it.
  out.Name(node.name).I32(node.keyCount);
  for (const KeyRun& run : node.runs) {
    out.U16(run.repeat);
    // Rotation components of -1 to 1 become 16-bit integers, 1 giving 32767. A value outside that
    // range would not fit.
    for (float r : run.rotation) out.I16(static_cast<int16_t>(r * 32767.0f));
    out.F32(run.position.x).F32(run.position.y).F32(run.position.z);
  }
  out.I32(0);
}

void WriteObject(Bytes& out, const ObjectSpec& object) {
  out.I32(static_cast<int32_t>(object.positions.size()));
  for (const Vector3& p : object.positions) out.F32(p.x).F32(p.y).F32(p.z);
  out.I32(static_cast<int32_t>(object.faces.size()));
  for (const FaceSpec& face : object.faces) {
    for (int32_t i : face.index) out.I32(i);
    for (float f : face.uv) out.F32(f);
    for (float f : face.lightmapUv) out.F32(f);
    for (int k = 0; k < 4; ++k) out.F32(0.0f);
    out.I32(face.slot);
  }
  out.I32(object.node).U8(object.skinned);
  out.I32(static_cast<int32_t>(object.materialNames.size()));
  for (const std::string& name : object.materialNames) out.Name(name);
}

}  // namespace

std::vector<uint8_t> WriteScene(const SceneSpec& spec) {
  Bytes out;
  out.I32(static_cast<int32_t>(spec.groups.size()));
  for (const GroupSpec& group : spec.groups) {
    out.I32(static_cast<int32_t>(group.nodes.size()));
    for (const NodeSpec& node : group.nodes) WriteNode(out, node);
    out.I32(static_cast<int32_t>(group.lights.size()));
    for (const LightSpec& light : group.lights) {
      out.I32(light.node).F32(1.0f).F32(0.5f).F32(0.25f);
      out.I32(static_cast<int32_t>(light.excluded.size()));
      for (const std::string& name : light.excluded) out.Name(name);
    }
    // The flag decides whether the skin block follows, so bones and skinObject of a group without
    // skin leave no trace in the bytes.
    out.U8(group.skin ? 1 : 0);
    if (group.skin) {
      out.I32(static_cast<int32_t>(group.bones.size())).I32(group.skinObject);
      for (const BoneSpec& bone : group.bones) {
        out.I32(static_cast<int32_t>(bone.influences.size()));
        for (const InfluenceSpec& influence : bone.influences) {
          out.F32(influence.offset.x).F32(influence.offset.y).F32(influence.offset.z);
          out.I32(influence.vertex).F32(influence.weight).U8(influence.assign).U8(0).U8(0).U8(0);
        }
        out.I32(bone.node);
      }
    }
    out.I32(static_cast<int32_t>(group.objects.size()));
    for (const ObjectSpec& object : group.objects) WriteObject(out, object);
    out.I32(static_cast<int32_t>(group.values.size()));
    for (int32_t v : group.values) out.I32(v);
    out.I32(static_cast<int32_t>(group.cameras.size()));
    for (int32_t c : group.cameras) out.I32(c);
  }
  out.I32(static_cast<int32_t>(spec.materials.size()));
  for (const MaterialSpec& material : spec.materials) {
    out.I32(0).I32(0).I32(0).Name(material.name).I32(0).Name(material.texture);
    out.Name(material.lightmap).I32(material.mode);
  }
  return out.data;
}

GroupSpec TriangleGroup(const std::string& nodeName, Vector3 a, Vector3 b, Vector3 c,
                        const std::string& material) {
  GroupSpec group;
  group.nodes.push_back(Node(nodeName));
  ObjectSpec object;
  object.positions = {a, b, c};
  object.faces.push_back(FaceSpec{});
  object.materialNames = {material};
  group.objects.push_back(object);
  return group;
}

std::unique_ptr<Scene> MustLoad(const std::vector<uint8_t>& bytes, TextureRequests& textures) {
  SceneLoadResult result = LoadSceneFromBytes("kk4.msh", bytes, textures.Loader());
  // Does not end the test, so the caller gets null after a refused load and has to check.
  EXPECT_TRUE(result.scene != nullptr) << result.error;
  return std::move(result.scene);
}

SceneRenderer::SceneRenderer(int width, int height) {
  Renderer& renderer = TheRenderer();
  renderer.width = width;
  renderer.height = height;
  renderer.device = &device;
  for (uint32_t k = 0; k < 8; ++k) renderer.textures[k] = &textures[k];
}

SceneRenderer::~SceneRenderer() {
  Renderer& renderer = TheRenderer();
  // The renderer is global and outlives this object, so its pointers to the members here are
  // cleared. Two of these alive at once would clash: the first to go unhooks the other.
  renderer.device = nullptr;
  for (uint32_t k = 0; k < 8; ++k) renderer.textures[k] = nullptr;
}

}  // namespace scenetest
