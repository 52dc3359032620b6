/*
 * Serialises a scene into one byte buffer, with lists preceded by their counts and fields in a
 * fixed order. EncodeScene writes the groups and then the materials; WriteGroup handles nodes,
 * lights, skin, objects, values and cameras in turn, all appending to the same ByteSink. Nothing
 * in the output marks where a field begins, so adding, dropping or reordering a write shifts
 * everything after it. A count or name that cannot be stored throws, and no partial buffer is
 * returned.
 */
#include "content/scene/scene_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace content::scene {
namespace {

constexpr size_t kNameBytes = 128;

class ByteSink {
 public:
  void I32(int32_t v) { Raw(&v, 4); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void I16(int16_t v) { Raw(&v, 2); }
  void F32(float v) { Raw(&v, 4); }
  void U8(uint8_t v) { bytes.push_back(v); }
  // Counts are stored as signed 32-bit values, so a larger size is refused rather than wrapped to
  // a negative number.
  void Count(size_t n) {
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
      throw std::length_error("scene count does not fit 32 bits");
    }
    I32(static_cast<int32_t>(n));
  }
  void Name(const std::string& name) {
    // At most 127 bytes, so that at least one zero always ends the name; a zero inside it would
    // make it read back shorter than it is.
    if (name.size() >= kNameBytes || name.find('\0') != std::string::npos) {
      throw std::invalid_argument("scene name does not fit its field: " + name);
    }
    const size_t at = bytes.size();
    bytes.resize(at + kNameBytes, 0);
    std::memcpy(bytes.data() + at, name.data(), name.size());
  }
  void Vec(const Vec3& v) {
    F32(static_cast<float>(v.x));
    F32(static_cast<float>(v.y));
    F32(static_cast<float>(v.z));
  }
  std::vector<uint8_t> bytes;

 private:
  // The file is little-endian, as is every machine this builder runs on.
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

// Scales -1..1 to the 16-bit range: 0.5 becomes 16384. The clamp catches components that rounding
// has pushed slightly past 1, which would otherwise overflow the cast.
int16_t StoreComponent(double c) {
  return static_cast<int16_t>(std::clamp(std::lround(c * 32767.0), -32767L, 32767L));
}

void WriteNode(ByteSink& out, const Node& node) {
  out.Name(node.name);
  // This is the number of keys, not of runs: a reader has to add up the repeats to know when the
  // track ends. A still track of 2400 keys writes 2400 and then a single run.
  out.Count(node.keys.size());
  for (const KeyRun& run : EncodeKeyRuns(node.keys)) {
    out.U16(run.repeat);
    for (int16_t c : run.key.rotation) out.I16(c);
    for (float c : run.key.position) out.F32(c);
  }
  out.I32(0);
}

void WriteObject(ByteSink& out, const Object& object) {
  out.Count(object.vertices.size());
  for (const Vec3& v : object.vertices) out.Vec(v);
  out.Count(object.faces.size());
  for (const Face& face : object.faces) {
    for (int32_t i : face.index) out.I32(i);
    for (float c : face.uv) out.F32(c);
    for (float c : face.lightmapUv) out.F32(c);
    for (int i = 0; i < 4; ++i) out.F32(0.0f);  // normal and plane: the loader recomputes them
    out.I32(face.slot);
  }
  out.I32(object.node);
  out.U8(object.skinned ? 1 : 0);
  out.Count(object.materialNames.size());
  for (const std::string& name : object.materialNames) out.Name(name);
}

void WriteGroup(ByteSink& out, const Group& group) {
  out.Count(group.nodes.size());
  for (const Node& node : group.nodes) WriteNode(out, node);
  out.Count(group.lights.size());
  for (const Light& light : group.lights) {
    out.I32(light.node);
    out.Vec(light.colour);
    out.Count(light.excluded.size());
    for (const std::string& name : light.excluded) out.Name(name);
  }
  out.U8(group.hasSkin ? 1 : 0);
  if (group.hasSkin) {
    out.Count(group.skin.bones.size());
    // An index into the objects, which are written only after the skin.
    out.I32(group.skin.object);
    for (const Bone& bone : group.skin.bones) {
      out.Count(bone.influences.size());
      for (const Influence& influence : bone.influences) {
        out.Vec(influence.offset);
        out.I32(influence.vertex);
        out.F32(influence.weight);
        // One flag byte and three zero bytes round the influence record up to 24 bytes.
        out.U8(influence.assign ? 1 : 0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
      }
      out.I32(bone.node);
    }
  }
  out.Count(group.objects.size());
  for (const Object& object : group.objects) WriteObject(out, object);
  out.Count(group.values.size());
  for (int32_t v : group.values) out.I32(v);
  out.Count(group.cameras.size());
  for (int32_t c : group.cameras) out.I32(c);
}

}  // namespace

// Accepts either kind of slash and swaps only the last extension: "maps\a.b.bmp" gives "a.b.tga".
// A name whose only dot comes first keeps it whole, so ".x" gives ".x.tga".
std::string TextureEntryName(const std::string& storedPath) {
  const size_t slash = storedPath.find_last_of("\\/");
  std::string name = slash == std::string::npos ? storedPath : storedPath.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  return name + ".tga";
}

StoredKey StoreKey(const Key& key) {
  StoredKey stored;
  // A rotation and its negation are the same; keep w non-negative so repeats store alike.
  const double sign = key.rotation.w < 0 ? -1.0 : 1.0;
  stored.rotation = {StoreComponent(sign * key.rotation.x), StoreComponent(sign * key.rotation.y),
                     StoreComponent(sign * key.rotation.z), StoreComponent(sign * key.rotation.w)};
  stored.position = {static_cast<float>(key.position.x), static_cast<float>(key.position.y),
                     static_cast<float>(key.position.z)};
  return stored;
}

std::vector<KeyRun> EncodeKeyRuns(const std::vector<Key>& keys) {
  std::vector<KeyRun> runs;
  for (const Key& key : keys) {
    const StoredKey stored = StoreKey(key);
    // Compares keys as stored, so differences lost in rounding do not break a run. The repeat
    // count has 16 bits, so a longer run is split: 70000 equal keys give runs of 65535 and 4465.
    if (!runs.empty() && runs.back().key == stored && runs.back().repeat < 65535) {
      ++runs.back().repeat;
    } else {
      runs.push_back({1, stored});
    }
  }
  return runs;
}

std::vector<uint8_t> EncodeScene(const SceneModel& scene) {
  ByteSink out;
  out.Count(scene.groups.size());
  for (const Group& group : scene.groups) WriteGroup(out, group);
  out.Count(scene.materials.size());
  // Each material takes a fixed 404 bytes: three names of 128 and five integers of 4.
  for (const Material& material : scene.materials) {
    for (int i = 0; i < 3; ++i) out.I32(0);
    out.Name(material.name);
    out.I32(0);
    out.Name(material.textureFile);
    out.Name(material.lightmapFile);
    out.I32(material.mode);
  }
  return out.bytes;
}

}  // namespace content::scene
