// The scene as the builder holds it before it is written to "kk4.msh": groups of nodes with key
// tracks, lights, an optional skin, objects with faces, and the material list.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "content/scene/vec.h"

namespace content::scene {

// One key: rotation quaternion (w, x, y, z) and position; time = its index in the track.
struct Key {
  Quat rotation;
  Vec3 position;
};

struct Node {
  std::string name;
  std::vector<Key> keys;
};

struct Light {
  int32_t node = 0;
  Vec3 colour;  // the file's three kept values
  std::vector<std::string> excluded;
};

struct Influence {
  Vec3 offset;  // in the bone's frame
  int32_t vertex = 0;
  float weight = 0.0f;
  bool assign = false;
};

struct Bone {
  std::vector<Influence> influences;
  int32_t node = 0;
};

struct Skin {
  int32_t object = 0;
  std::vector<Bone> bones;
};

struct Face {
  std::array<int32_t, 3> index{};
  std::array<float, 6> uv{};
  std::array<float, 6> lightmapUv{};
  int32_t slot = 0;  // into the object's material names, or a global index when it has none
};

struct Object {
  std::vector<Vec3> vertices;  // in the node's frame
  std::vector<Face> faces;
  int32_t node = 0;
  bool skinned = false;
  std::vector<std::string> materialNames;
};

struct Group {
  std::vector<Node> nodes;
  std::vector<Light> lights;
  bool hasSkin = false;
  Skin skin;
  std::vector<Object> objects;
  std::vector<int32_t> values;
  std::vector<int32_t> cameras;
};

enum MaterialMode : int32_t { kModeTextured = 1, kModeLightmapped = 3 };

struct Material {
  std::string name;
  std::string textureFile;   // as a modelling package stores it: a path with its own extension
  std::string lightmapFile;  // empty: no lightmap
  int32_t mode = kModeTextured;
};

struct SceneModel {
  std::vector<Group> groups;
  std::vector<Material> materials;
};

// The archive entry a stored texture path names: its last component, extension replaced by .tga.
std::string TextureEntryName(const std::string& storedPath);

}  // namespace content::scene
