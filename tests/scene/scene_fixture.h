// What the scene tests share: a writer of small scene files in the scene format, and a device
// that records the states, textures and draws the scene asks for.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "effects/scene/scene_loader.h"
#include "platform/d3d/d3d.h"

namespace scenetest {

// Little-endian bytes of the scene format, field by field.
class Bytes {
 public:
  // Copies the value's memory as it is, so the bytes come out little-endian on a little-endian
  // machine.
  Bytes& I32(int32_t v) { return Raw(&v, 4); }
  Bytes& U16(uint16_t v) { return Raw(&v, 2); }
  Bytes& I16(int16_t v) { return Raw(&v, 2); }
  Bytes& F32(float v) { return Raw(&v, 4); }
  Bytes& U8(uint8_t v) { return Raw(&v, 1); }
  // A fixed field of 128 bytes padded with zeros. At most 127 characters are copied, so a longer
  // name is cut and a terminating zero remains.
  Bytes& Name(const std::string& text) {
    char field[128] = {};
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), 127));
    return Raw(field, 128);
  }
  Bytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data.insert(data.end(), b, b + n);
    return *this;
  }
  size_t Size() const { return data.size(); }
  std::vector<uint8_t> data;
};

// One pose that stands for repeat consecutive keys. Runs of 1 and 2999, for example, make 3000
// keys.
struct KeyRun {
  uint16_t repeat = 1;
  std::array<float, 4> rotation = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  Vector3 position;
};

// keyCount has to equal the sum of the runs' repeats; nothing here keeps the two in step.
struct NodeSpec {
  std::string name;
  int32_t keyCount = 0;
  std::vector<KeyRun> runs;
};

inline KeyRun Run(uint16_t repeat, Vector3 position = {}) {
  KeyRun run;
  run.repeat = repeat;
  run.position = position;
  return run;
}

// A node holding `keys` copies of the rest pose.
inline NodeSpec Node(const std::string& name, int32_t keys = 1) {
  NodeSpec node;
  node.name = name;
  node.keyCount = keys;
  // The count is narrowed to 16 bits, so a node of more than 65535 keys needs several runs.
  node.runs = {Run(static_cast<uint16_t>(keys))};
  return node;
}

// By default a face covers corners 0, 1 and 2 with texture coordinates (0, 0), (1, 0) and (0, 1).
struct FaceSpec {
  int32_t index[3] = {0, 1, 2};
  float uv[6] = {0, 0, 1, 0, 0, 1};
  float lightmapUv[6] = {0, 0, 1, 0, 0, 1};
  // An index into the object's materialNames, or straight into the scene's materials if the object
  // has no names.
  int32_t slot = 0;
};

struct ObjectSpec {
  std::vector<Vector3> positions;
  std::vector<FaceSpec> faces;
  int32_t node = 0;
  uint8_t skinned = 0;
  std::vector<std::string> materialNames;
};

// With assign set the vertex takes the bone's transformed offset as it is; otherwise the offset is
// weighted and added to those of other bones.
struct InfluenceSpec {
  Vector3 offset;
  int32_t vertex = 0;
  float weight = 1.0f;
  uint8_t assign = 0;
};

struct BoneSpec {
  std::vector<InfluenceSpec> influences;
  int32_t node = 0;
};

struct LightSpec {
  int32_t node = 0;
  std::vector<std::string> excluded;
};

// Node indices in lights, bones, objects and cameras count within this group's own nodes.
// skinObject and bones are written only if skin is set.
struct GroupSpec {
  std::vector<NodeSpec> nodes;
  std::vector<LightSpec> lights;
  bool skin = false;
  int32_t skinObject = 0;
  std::vector<BoneSpec> bones;
  std::vector<ObjectSpec> objects;
  std::vector<int32_t> values;
  std::vector<int32_t> cameras;
};

struct MaterialSpec {
  std::string name;
  std::string texture;
  std::string lightmap;
  int32_t mode = 1;
};

struct SceneSpec {
  std::vector<GroupSpec> groups;
  std::vector<MaterialSpec> materials;
};

std::vector<uint8_t> WriteScene(const SceneSpec& spec);

// A group with one node, one static triangle of the given corners and one material name.
GroupSpec TriangleGroup(const std::string& nodeName, Vector3 a, Vector3 b, Vector3 c,
                        const std::string& material = "stone");

// Records texture names the loader asks for and answers with slots 0, 1, 2, ...
struct TextureRequests {
  std::vector<std::string> names;
  // The returned function keeps a pointer to this object, which must stay in place while it is
  // used. A name asked for twice gets two slots, since the slot is just the position in names.
  SceneTextureLoader Loader() {
    return [this](const char* name) {
      names.emplace_back(name);
      return static_cast<uint32_t>(names.size() - 1);
    };
  }
};

// Loads bytes and fails the test with the loader's message if it refuses them.
std::unique_ptr<Scene> MustLoad(const std::vector<uint8_t>& bytes, TextureRequests& textures);

// Vertices and states are copied at the time of the call, because both can change before a test
// looks at them. vertexFormat tells which accessor fits the bytes.
struct RecordedSceneDraw {
  DWORD vertexFormat;
  DWORD vertexCount;
  DWORD flags;
  std::vector<uint8_t> bytes;
  IDirect3DTexture2* stage0;
  IDirect3DTexture2* stage1;
  std::map<D3DRENDERSTATETYPE, DWORD> states;
  const D3DTLVERTEX2* Vertices2() const {
    return reinterpret_cast<const D3DTLVERTEX2*>(bytes.data());
  }
  const D3DTLVERTEX* Vertices() const { return reinterpret_cast<const D3DTLVERTEX*>(bytes.data()); }
};

class SceneDevice : public IDirect3DDevice3 {
 public:
  // No counting takes place: the device is a member of SceneRenderer and dies with it.
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT AddViewport(IDirect3DViewport3*) override { return D3D_OK; }
  HRESULT SetCurrentViewport(IDirect3DViewport3*) override { return D3D_OK; }
  HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK, void*) override { return D3D_OK; }
  HRESULT BeginScene() override { return D3D_OK; }
  HRESULT EndScene() override { return D3D_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
    states[state] = value;
    return D3D_OK;
  }
  // Reading a state that was never set gives 0 and adds it to the map.
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
    *value = states[state];
    return D3D_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) override {
    stageStates[{stage, state}] = value;
    return D3D_OK;
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) override {
    *value = stageStates[{stage, state}];
    return D3D_OK;
  }
  // stage has to be 0 or 1, the size of bound. A call is logged even if the texture is already
  // bound, which is how tests spot redundant binds.
  HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) override {
    bound[stage] = texture;
    textureCalls.emplace_back(stage, texture);
    return D3D_OK;
  }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, DWORD vertexFormat, void* vertices, DWORD vertexCount,
                        DWORD flags) override {
    // A format other than D3DFVF_TLVERTEX is taken to use the larger vertex with two coordinate
    // sets. The size decides how many bytes are copied from the caller's buffer.
    const size_t size =
        vertexFormat == D3DFVF_TLVERTEX ? sizeof(D3DTLVERTEX) : sizeof(D3DTLVERTEX2);
    const auto* b = static_cast<const uint8_t*>(vertices);
    draws.push_back({vertexFormat,
                     vertexCount,
                     flags,
                     {b, b + size * vertexCount},
                     bound[0],
                     bound[1],
                     states});
    return D3D_OK;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, DWORD, void*, DWORD, WORD*, DWORD,
                               DWORD) override {
    return D3D_OK;
  }

  std::map<D3DRENDERSTATETYPE, DWORD> states;
  std::map<std::pair<DWORD, D3DTEXTURESTAGESTATETYPE>, DWORD> stageStates;
  IDirect3DTexture2* bound[2] = {};
  std::vector<std::pair<DWORD, IDirect3DTexture2*>> textureCalls;
  std::vector<RecordedSceneDraw> draws;
};

struct FakeTexture : IDirect3DTexture2 {
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
};

// Points the renderer at a recording device of the given size with fake textures in slots 0 to
// 7, and puts it back afterwards.
class SceneRenderer {
 public:
  SceneRenderer(int width, int height);
  ~SceneRenderer();
  IDirect3DTexture2* Texture(uint32_t slot) { return &textures[slot]; }
  SceneDevice device;
  FakeTexture textures[8];
};

}  // namespace scenetest
