// An independent reader of the scene file's bytes for the content tests: it follows the layout
// page field by field and throws std::runtime_error naming the field at any short or bad read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scenefile {

struct Run {
  uint16_t repeat;
  std::array<float, 4> rotation;  // w, x, y, z, each component / 32767
  std::array<float, 3> position;
};
struct Node {
  std::string name;
  int32_t keyCount;
  std::vector<Run> runs;
  std::vector<Run> Keys() const;  // the runs expanded to keyCount keys
};
struct Light {
  int32_t node;
  std::array<float, 3> values;
  std::vector<std::string> excluded;
};
struct Influence {
  std::array<float, 3> offset;
  int32_t vertex;
  float weight;
  uint8_t assign;
  std::array<uint8_t, 3> padding;
};
struct Bone {
  std::vector<Influence> influences;
  int32_t node;
};
struct Face {
  std::array<int32_t, 3> index;
  std::array<float, 6> uv;
  std::array<float, 6> lightmapUv;
  std::array<float, 4> plane;
  int32_t slot;
};
struct Object {
  std::vector<std::array<float, 3>> vertices;
  std::vector<Face> faces;
  int32_t node;
  uint8_t skinned;
  std::vector<std::string> materialNames;
};
struct Group {
  std::vector<Node> nodes;
  std::vector<Light> lights;
  bool hasSkin = false;
  int32_t skinObject = -1;
  std::vector<Bone> bones;
  std::vector<Object> objects;
  std::vector<int32_t> values;
  std::vector<int32_t> cameras;
};
struct Material {
  std::array<int32_t, 3> unused;
  std::string name;
  int32_t unused2;
  std::string texture;
  std::string lightmap;
  int32_t mode;
};
struct File {
  std::vector<Group> groups;
  std::vector<Material> materials;
  size_t bytesRead = 0;
};

File Read(const std::vector<uint8_t>& bytes);

}  // namespace scenefile
