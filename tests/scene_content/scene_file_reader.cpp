/*
 * Decodes a scene from a byte vector in one pass, front to back: groups with their nodes, lights,
 * optional skin, objects, values and cameras, then the materials. Read drives a Cursor whose
 * position is the only parsing state, so the order of the calls is the file layout and a field
 * read out of turn shifts everything after it. A failed check throws std::runtime_error and no
 * partial File is returned. Indices are stored as found, without a range check. Node tracks stay
 * run-length coded until Keys expands them.
 */
#include "scene_content/scene_file_reader.h"

#include <cstring>
#include <stdexcept>

namespace scenefile {
namespace {

// Holds a reference to the bytes, so the vector must outlive the cursor. at_ never passes the end,
// which keeps the unsigned subtraction in the size checks from wrapping.
class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  template <typename T>
  T Get(const char* field) {
    if (bytes_.size() - at_ < sizeof(T)) {
      throw std::runtime_error(std::string("short read of ") + field + " at " +
                               std::to_string(at_));
    }
    T v;
    // Fields follow one another without alignment, so the value is copied out rather than read
    // through a cast pointer. It takes the byte order of the host.
    std::memcpy(&v, bytes_.data() + at_, sizeof(T));
    at_ += sizeof(T);
    return v;
  }
  // A count that the remaining bytes can hold at `minBytes` per item.
  int32_t Count(const char* field, size_t minBytes) {
    const int32_t n = Get<int32_t>(field);
    // Bounding the count by the bytes left stops a corrupt one before the caller loops on it: with
    // 100 bytes left and 12 per item, 8 passes and 9 throws.
    if (n < 0 || static_cast<size_t>(n) * minBytes > bytes_.size() - at_) {
      throw std::runtime_error(std::string("bad count ") + field + " = " + std::to_string(n));
    }
    return n;
  }
  std::string Name(const char* field) {
    if (bytes_.size() - at_ < 128) throw std::runtime_error(std::string("short name ") + field);
    const char* p = reinterpret_cast<const char*>(bytes_.data() + at_);
    const size_t length = strnlen(p, 128);
    if (length == 128) throw std::runtime_error(std::string("unterminated name ") + field);
    // A name holds at most 127 characters plus its terminator, and stray bytes after the
    // terminator are rejected too.
    for (size_t k = length; k < 128; ++k) {
      if (p[k] != 0) throw std::runtime_error(std::string("name not zero-filled ") + field);
    }
    at_ += 128;
    return std::string(p, length);
  }
  std::array<float, 3> Vec(const char* field) {
    // Braced initialisers are evaluated left to right, so the three reads happen in file order;
    // ordinary function arguments would not promise that.
    return {Get<float>(field), Get<float>(field), Get<float>(field)};
  }
  size_t At() const { return at_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

Node ReadNode(Cursor& in) {
  Node node;
  node.name = in.Name("node name");
  // A minimum of 0 bytes rejects only negative counts, because one 22-byte run can stand for
  // thousands of keys.
  node.keyCount = in.Count("key count", 0);
  int64_t keys = 0;
  // A run with repeat 0 adds no keys but still uses up bytes, so the loop ends even then, if only
  // by a short read.
  while (keys < node.keyCount) {
    Run run;
    run.repeat = in.Get<uint16_t>("repeat");
    const int16_t x = in.Get<int16_t>("rx"), y = in.Get<int16_t>("ry"), z = in.Get<int16_t>("rz"),
                  w = in.Get<int16_t>("rw");
    // The file stores w last, while rotation keeps it first. Components are scaled so that 32767
    // becomes 1.0.
    run.rotation = {w / 32767.0f, x / 32767.0f, y / 32767.0f, z / 32767.0f};
    run.position = in.Vec("key position");
    keys += run.repeat;
    node.runs.push_back(run);
  }
  in.Get<int32_t>("node unused");
  return node;
}

}  // namespace

// Gives one entry per key, so the result can be indexed by key number. Runs repeating 3 and 4
// times with keyCount 5 give three copies of the first and two of the second; each copy keeps its
// run's repeat.
std::vector<Run> Node::Keys() const {
  std::vector<Run> keys;
  for (const Run& run : runs) {
    for (int r = 0; r < run.repeat && static_cast<int32_t>(keys.size()) < keyCount; ++r) {
      keys.push_back(run);
    }
  }
  return keys;
}

File Read(const std::vector<uint8_t>& bytes) {
  Cursor in(bytes);
  File file;
  const int32_t groups = in.Count("group count", 29);
  for (int32_t g = 0; g < groups; ++g) {
    Group group;
    const int32_t nodes = in.Count("node count", 136);
    for (int32_t n = 0; n < nodes; ++n) group.nodes.push_back(ReadNode(in));
    const int32_t lights = in.Count("light count", 20);
    for (int32_t l = 0; l < lights; ++l) {
      Light light;
      light.node = in.Get<int32_t>("light node");
      light.values = in.Vec("light values");
      const int32_t excluded = in.Count("excluded count", 128);
      for (int32_t x = 0; x < excluded; ++x) light.excluded.push_back(in.Name("excluded name"));
      group.lights.push_back(light);
    }
    // With a zero flag the bone count, skinned object and bones are absent from the file, and the
    // object count follows directly.
    group.hasSkin = in.Get<uint8_t>("skin flag") != 0;
    if (group.hasSkin) {
      const int32_t bones = in.Count("bone count", 8);
      group.skinObject = in.Get<int32_t>("skinned object");
      for (int32_t b = 0; b < bones; ++b) {
        Bone bone;
        const int32_t influences = in.Count("influence count", 24);
        for (int32_t k = 0; k < influences; ++k) {
          Influence influence;
          influence.offset = in.Vec("offset");
          influence.vertex = in.Get<int32_t>("influence vertex");
          influence.weight = in.Get<float>("weight");
          influence.assign = in.Get<uint8_t>("assign");
          for (uint8_t& p : influence.padding) p = in.Get<uint8_t>("padding");
          bone.influences.push_back(influence);
        }
        bone.node = in.Get<int32_t>("bone node");
        // Bones keep their file order, which matters when posing: an assigning influence replaces
        // what earlier bones gave the vertex, a blended one adds to it.
        group.bones.push_back(bone);
      }
    }
    const int32_t objects = in.Count("object count", 17);
    for (int32_t o = 0; o < objects; ++o) {
      Object object;
      const int32_t vertices = in.Count("vertex count", 12);
      for (int32_t v = 0; v < vertices; ++v) object.vertices.push_back(in.Vec("vertex"));
      const int32_t faces = in.Count("face count", 80);
      for (int32_t f = 0; f < faces; ++f) {
        Face face;
        for (int32_t& i : face.index) i = in.Get<int32_t>("face index");
        for (float& c : face.uv) c = in.Get<float>("uv");
        for (float& c : face.lightmapUv) c = in.Get<float>("lightmap uv");
        for (float& c : face.plane) c = in.Get<float>("plane");
        face.slot = in.Get<int32_t>("slot");
        object.faces.push_back(face);
      }
      object.node = in.Get<int32_t>("object node");
      object.skinned = in.Get<uint8_t>("skinned flag");
      // An empty list is valid: the slots of the object's faces then index the file's global
      // materials.
      const int32_t names = in.Count("material-name count", 128);
      for (int32_t m = 0; m < names; ++m) object.materialNames.push_back(in.Name("material name"));
      group.objects.push_back(object);
    }
    const int32_t values = in.Count("value count", 4);
    for (int32_t v = 0; v < values; ++v) group.values.push_back(in.Get<int32_t>("value"));
    const int32_t cameras = in.Count("camera count", 4);
    for (int32_t c = 0; c < cameras; ++c) group.cameras.push_back(in.Get<int32_t>("camera"));
    file.groups.push_back(group);
  }
  const int32_t materials = in.Count("material count", 404);
  for (int32_t m = 0; m < materials; ++m) {
    Material material;
    for (int32_t& u : material.unused) u = in.Get<int32_t>("material unused");
    material.name = in.Name("material name");
    material.unused2 = in.Get<int32_t>("material unused");
    material.texture = in.Name("texture name");
    material.lightmap = in.Name("lightmap name");
    material.mode = in.Get<int32_t>("mode");
    file.materials.push_back(material);
  }
  // Leftover bytes are not an error here; the caller compares this with the input size to detect
  // them.
  file.bytesRead = in.At();
  return file;
}

}  // namespace scenefile
