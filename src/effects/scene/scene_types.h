// The scene as the loader leaves it: groups of nodes, lights, skins and objects, the materials
// they draw with, and the active camera. Everything is read once at start-up and kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/scene/name_map.h"
#include "math/keyframe.h"
#include "math/vector3.h"
#include "platform/win32/shell_path.h"

constexpr int kSceneNameLength = 128;

struct SceneNode {
  char name[kSceneNameLength] = {};
  std::vector<Keyframe> keys;  // key i is the pose at time i
};

struct SceneLight {
  int32_t nodeIndex = 0;
  float values[3] = {};  // kept, not used for drawing
  std::vector<std::string> excludedNames;
  const SceneNode* node = nullptr;  // linked after loading
};

struct SkinInfluence {
  Vector3 offset;  // the vertex in the bone's frame
  int32_t vertexIndex = 0;
  float weight = 0.0f;
  uint8_t assign = 0;  // set: the vertex takes this bone's point instead of a weighted share
};

struct SkinBone {
  std::vector<SkinInfluence> influences;
  int32_t nodeIndex = 0;
};

struct SkinData {
  int32_t objectIndex = 0;
  std::vector<SkinBone> bones;
};

struct SceneFace {
  int32_t index[3] = {};
  float uv[6] = {};  // u0, v0, u1, v1, u2, v2
  float lightmapUv[6] = {};
  Vector3 normal;
  float planeDistance = 0.0f;
  int32_t material = 0;    // global material index once resolved
  int32_t slotAsRead = 0;  // the slot as the file gave it
};

enum class ObjectKind : int32_t { kStatic = 0, kMoving = 1, kSkinned = 2 };

struct SceneMaterial;

struct SceneObject {
  std::vector<Vector3> positions;
  std::vector<SceneFace> faces;
  int32_t nodeIndex = 0;
  uint8_t skinnedFlag = 0;
  std::vector<std::string> materialNames;
  std::vector<const SceneMaterial*> materials;  // one per material name, resolved
  ObjectKind kind = ObjectKind::kStatic;
};

enum MaterialMode : int32_t { kMaterialTextured = 1, kMaterialLightmapped = 3 };

struct SceneMaterial {
  char name[kSceneNameLength] = {};
  char textureName[kMaxPath] = {};   // normalised to an archive entry name
  char lightmapName[kMaxPath] = {};  // "Laymaps.tga" or empty
  int32_t mode = 0;
  int32_t index = 0;  // its place in the file
  uint32_t textureSlot = 65535;
  uint32_t lightmapSlot = 65535;
};

struct SceneCamera {
  int32_t nodeIndex = 0;
  float fieldOfView = 60.0f;  // horizontal, degrees
  float nearDistance = 1.0f;
  float farDistance = 10000.0f;
  int32_t width = 0;
  int32_t height = 0;
};

struct SceneGroup {
  std::vector<SceneNode> nodes;
  std::vector<SceneLight> lights;
  bool hasSkin = false;
  SkinData skin;
  std::vector<SceneObject> objects;
  std::vector<int32_t> cameraNodes;
};

struct Scene {
  std::vector<SceneGroup> groups;
  std::vector<SceneMaterial> materials;
  PtrList<SceneLight> lights;
  bool hasCamera = false;
  int32_t cameraGroup = 0;
  SceneCamera camera;
  float sceneLength = 0.0f;
  const SceneNode* torchNode = nullptr;

  const SceneNode* CameraNode() const {
    return hasCamera ? &groups[cameraGroup].nodes[camera.nodeIndex] : nullptr;
  }
};
