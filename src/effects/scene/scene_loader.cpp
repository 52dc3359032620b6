/*
 * Turns a binary scene file into a linked Scene, or into an error text that names the field and
 * its byte offset. LoadScene reads the file, and LoadSceneFromBytes parses it front to back
 * through one SceneReader: groups first, then materials. References to things stored later in the
 * file are kept with their offsets and checked once their table is known. Lights, camera and torch
 * are linked last, when the vectors they refer to have their final size. A broken field throws
 * SceneFormatError, which LoadSceneFromBytes turns into the error text.
 */
#include "effects/scene/scene_loader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/files/input_file.h"

namespace {

// Keys of all tracks together; far beyond any real scene (hours at 27.3 keys per second), it
// keeps a file of a few repeat runs from asking for gigabytes.
constexpr int64_t kMaxTotalKeys = 1 << 22;
constexpr float kMaxSceneValue = 1e6f;
// A scene of a few megabytes is large; the cap only keeps an absurd file from being read whole.
constexpr uint64_t kMaxSceneFileBytes = uint64_t{1} << 30;

constexpr size_t kNameBytes = kSceneNameLength;
// These sizes add up the fields that the readers below take. A run is a repeat count, four 16-bit
// rotation parts and three floats, 22 bytes in all. Where a record holds lists, they are counted
// as empty, which gives the least it can take; Count uses that to refuse an impossible count
// before memory is set aside for it.
constexpr size_t kRunBytes = 2 + 4 * 2 + 3 * 4;
constexpr size_t kMinNodeBytes = kNameBytes + 4 + 4;
constexpr size_t kMinLightBytes = 4 + 3 * 4 + 4;
constexpr size_t kInfluenceBytes = 24;
constexpr size_t kMinBoneBytes = 4 + 4;
constexpr size_t kMinObjectBytes = 4 + 4 + 4 + 1 + 4;
// 12 bytes of vertex indices, 48 of texture and lightmap coordinates, 16 of plane and 4 of
// material slot. The slot therefore starts at byte 76, which ResolveObjectMaterials relies on.
constexpr size_t kFaceBytes = 80;
constexpr size_t kPositionBytes = 12;
// 12 leading bytes, three 128-byte names, a 4-byte value and the 4-byte mode: 12 + 384 + 4 + 4.
constexpr size_t kMaterialBytes = 404;
constexpr size_t kMinGroupBytes = 4 + 4 + 1 + 4 + 4 + 4;

struct SceneFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Where the checks that wait for a later table find their fields again.
struct ObjectOffsets {
  size_t faces = 0;
  size_t materialNames = 0;
};
struct GroupOffsets {
  size_t skinObject = 0;
  std::vector<size_t> boneInfluences;
  std::vector<ObjectOffsets> objects;
};

// A cursor over the file's bytes that checks before it moves. offset stays within data, so Left
// cannot wrap below zero. The file name and the bytes are held by reference and must outlive the
// reader.
class SceneReader {
 public:
  SceneReader(const std::string& fileName, const std::vector<uint8_t>& bytes)
      : file(fileName), data(bytes) {}

  size_t Offset() const { return offset; }
  size_t Left() const { return data.size() - offset; }

  [[noreturn]] void Fail(const std::string& field, size_t at, const std::string& problem) const {
    throw SceneFormatError(file + ": " + field + " at offset " + std::to_string(at) + ": " +
                           problem);
  }

  void Take(void* out, size_t n, const std::string& field) {
    // Comparing n with the bytes left avoids the sum offset + n, which could overflow.
    if (n > Left()) {
      Fail(field, offset,
           "the file ends after " + std::to_string(data.size()) + " bytes (" + std::to_string(n) +
               " needed, " + std::to_string(Left()) + " left)");
    }
    std::memcpy(out, data.data() + offset, n);
    offset += n;
  }
  template <typename T>
  T Read(const std::string& field) {
    T value;
    // Copying the bytes works at offsets that are not aligned for T, and takes the value in the
    // machine's own byte order.
    Take(&value, sizeof(T), field);
    return value;
  }
  int32_t Int(const std::string& field) { return Read<int32_t>(field); }
  // Every float of the file is a coordinate, a weight or a light value: a NaN, an infinity or a
  // value far beyond any scene is a broken file, and would reach the device as such.
  float Float(const std::string& field) {
    const size_t at = offset;
    const float value = Read<float>(field);
    // The negated comparison also catches a NaN, which a plain "greater than" would let through.
    if (!(std::fabs(value) <= kMaxSceneValue)) {
      char text[64];
      std::snprintf(text, sizeof text, "%g is not a number within +-%g", static_cast<double>(value),
                    static_cast<double>(kMaxSceneValue));
      Fail(field, at, text);
    }
    return value;
  }
  Vector3 Vector(const std::string& field) {
    const float x = Float(field);
    const float y = Float(field);
    return {x, y, Float(field)};
  }
  void Skip(size_t n, const std::string& field) {
    // Take throws before it copies in this case, so the null target is not touched.
    if (n > Left()) Take(nullptr, n, field);  // reports the short file
    offset += n;
  }

  // A 128-byte name; its text must end inside the field.
  void Name(char* out, const std::string& field) {
    const size_t at = offset;
    Take(out, kNameBytes, field);
    if (std::memchr(out, '\0', kNameBytes) == nullptr) Fail(field, at, "the name has no end");
  }
  std::string NameText(const std::string& field) {
    char buffer[kNameBytes];
    Name(buffer, field);
    return buffer;
  }

  // A count whose records take at least recordBytes each: it must be zero or more and its
  // records must fit in the bytes that are left.
  int32_t Count(const std::string& field, size_t recordBytes) {
    const size_t at = offset;
    const int32_t count = Int(field);
    if (count < 0) Fail(field, at, "negative count " + std::to_string(count));
    // The product is formed in 64 bits so that a large count cannot wrap to a small size. With
    // 7999 bytes left, a face count of 100 fails because it needs 8000.
    if (static_cast<uint64_t>(count) * recordBytes > Left()) {
      Fail(field, at,
           "count " + std::to_string(count) + " needs at least " +
               std::to_string(static_cast<uint64_t>(count) * recordBytes) + " bytes, " +
               std::to_string(Left()) + " left");
    }
    return count;
  }

  // An index that must lie in 0..size - 1.
  int32_t Index(const std::string& field, size_t size, const char* table) {
    const size_t at = offset;
    const int32_t index = Int(field);
    CheckIndex(field, at, index, size, table);
    return index;
  }
  // An empty table refuses any index, 0 included. The offset is passed in so that a check made
  // later can still report where the field stood.
  void CheckIndex(const std::string& field, size_t at, int32_t index, size_t size,
                  const char* table) const {
    if (index < 0 || static_cast<size_t>(index) >= size) {
      Fail(field, at,
           "index " + std::to_string(index) + " outside the " + std::to_string(size) + " " + table);
    }
  }

 private:
  const std::string& file;
  const std::vector<uint8_t>& data;
  size_t offset = 0;
};

std::string Field(const std::string& where, const char* what) { return where + " " + what; }

// Expands a run-length coded track: a run holds one key and the number of times it repeats.
// totalKeys is carried across the nodes of the whole file, so the cap bounds their sum and not
// just a single track.
void ReadNode(SceneReader& in, SceneNode& node, const std::string& where, int64_t& totalKeys) {
  in.Name(node.name, Field(where, "name"));
  const size_t countAt = in.Offset();
  const int32_t keyCount = in.Int(Field(where, "key count"));
  if (keyCount < 0) in.Fail(Field(where, "key count"), countAt, "negative count");
  totalKeys += keyCount;
  if (totalKeys > kMaxTotalKeys) {
    in.Fail(Field(where, "key count"), countAt,
            "the tracks hold more than " + std::to_string(kMaxTotalKeys) + " keys");
  }
  // Keys are stored as the runs arrive, never reserved from the count alone.
  if (keyCount > 0 && kRunBytes > in.Left()) {
    in.Fail(Field(where, "key run"), in.Offset(), "the file ends before the first run");
  }
  // A repeat count of zero stores nothing but still uses up its 22 bytes, so the loop ends either
  // with a full track or with the error for a short file.
  while (static_cast<int32_t>(node.keys.size()) < keyCount) {
    const std::string run = where + " key run at key " + std::to_string(node.keys.size());
    const uint16_t repeat = in.Read<uint16_t>(run + " repeat count");
    int16_t rotation[4];
    for (int16_t& r : rotation) r = in.Read<int16_t>(run + " rotation");
    Keyframe key;
    // The rotation parts are fractions of 32767, so a stored 32767 becomes 1.0. The fourth part in
    // the file goes first in the key.
    key.rotation = {rotation[3] / 32767.0f, rotation[0] / 32767.0f, rotation[1] / 32767.0f,
                    rotation[2] / 32767.0f};
    key.position = in.Vector(run + " position");
    // The last run may repeat more often than the track has room for: with 10 keys declared and 8
    // stored, a repeat count of 5 adds 2.
    const size_t stored =
        std::min<size_t>(repeat, static_cast<size_t>(keyCount) - node.keys.size());
    node.keys.insert(node.keys.end(), stored, key);
  }
  in.Skip(4, Field(where, "end value"));
}

// The index is checked against group.nodes, so the nodes must be in already. The light's pointer
// to its node is set later, in LoadSceneFromBytes.
void ReadLight(SceneReader& in, SceneLight& light, const SceneGroup& group,
               const std::string& where) {
  light.nodeIndex = in.Index(Field(where, "node index"), group.nodes.size(), "nodes of the group");
  for (float& v : light.values) v = in.Float(Field(where, "values"));
  const int32_t excluded = in.Count(Field(where, "excluded-name count"), kNameBytes);
  light.excludedNames.reserve(static_cast<size_t>(excluded));
  for (int32_t k = 0; k < excluded; ++k) {
    light.excludedNames.push_back(in.NameText(Field(where, "excluded name")));
  }
}

// The skin stands before the objects in the file, so its object index and vertex indices are taken
// unchecked here and their offsets noted. ReadGroup checks them once the objects are read. Bone
// nodes are known already and are checked at once.
void ReadSkin(SceneReader& in, SceneGroup& group, GroupOffsets& offsets, const std::string& where) {
  const int32_t boneCount = in.Count(Field(where, "bone count"), kMinBoneBytes);
  offsets.skinObject = in.Offset();
  group.skin.objectIndex = in.Int(Field(where, "skinned object index"));
  group.skin.bones.resize(static_cast<size_t>(boneCount));
  offsets.boneInfluences.resize(static_cast<size_t>(boneCount));
  for (int32_t b = 0; b < boneCount; ++b) {
    const std::string bone = where + " bone " + std::to_string(b);
    SkinBone& skinBone = group.skin.bones[b];
    const int32_t influences = in.Count(Field(bone, "influence count"), kInfluenceBytes);
    // Influences have a fixed size, so the offset of the first one is enough to find the others.
    offsets.boneInfluences[b] = in.Offset();
    skinBone.influences.resize(static_cast<size_t>(influences));
    for (SkinInfluence& influence : skinBone.influences) {
      influence.offset = in.Vector(Field(bone, "influence offset"));
      influence.vertexIndex = in.Int(Field(bone, "influence vertex index"));
      influence.weight = in.Float(Field(bone, "influence weight"));
      influence.assign = in.Read<uint8_t>(Field(bone, "influence assign flag"));
      in.Skip(3, Field(bone, "influence padding"));
    }
    skinBone.nodeIndex =
        in.Index(Field(bone, "node index"), group.nodes.size(), "nodes of the group");
  }
}

// Positions come first, so face indices are checked as they arrive and the planes can be computed
// straight away. Material slots have to wait: the object's names follow its faces, and the
// materials follow the groups. ResolveObjectMaterials checks them with the offsets noted here.
void ReadObject(SceneReader& in, SceneObject& object, const SceneGroup& group,
                ObjectOffsets& offsets, const std::string& where) {
  const int32_t vertexCount = in.Count(Field(where, "vertex count"), kPositionBytes);
  object.positions.resize(static_cast<size_t>(vertexCount));
  for (Vector3& p : object.positions) p = in.Vector(Field(where, "vertex position"));
  const int32_t faceCount = in.Count(Field(where, "face count"), kFaceBytes);
  offsets.faces = in.Offset();
  object.faces.resize(static_cast<size_t>(faceCount));
  for (int32_t f = 0; f < faceCount; ++f) {
    const std::string face = where + " face " + std::to_string(f);
    SceneFace& sceneFace = object.faces[f];
    for (int32_t& index : sceneFace.index) {
      index =
          in.Index(Field(face, "vertex index"), object.positions.size(), "vertices of the object");
    }
    for (float& uv : sceneFace.uv) uv = in.Float(Field(face, "texture coordinates"));
    for (float& uv : sceneFace.lightmapUv) uv = in.Float(Field(face, "lightmap coordinates"));
    in.Skip(16, Field(face, "plane"));  // recomputed below
    sceneFace.slotAsRead = in.Int(Field(face, "material slot"));
    // This value stands if the object has no material names; otherwise ResolveObjectMaterials
    // replaces it with an index into the scene's materials.
    sceneFace.material = sceneFace.slotAsRead;

    // The plane as the winding gives it; a degenerate face gets the zero normal.
    const Vector3& v0 = object.positions[sceneFace.index[0]];
    const Vector3& v1 = object.positions[sceneFace.index[1]];
    const Vector3& v2 = object.positions[sceneFace.index[2]];
    sceneFace.normal = Vector3::Cross(v1 - v0, v2 - v1).Normalized();
    // A point p on the plane satisfies Dot(p, normal) + planeDistance = 0. For (0,0,5), (1,0,5)
    // and (1,1,5) the edges are (1,0,0) and (0,1,0), so the normal is (0,0,1) and the distance -5.
    sceneFace.planeDistance = -Vector3::Dot(v0, sceneFace.normal);
  }
  object.nodeIndex = in.Index(Field(where, "node index"), group.nodes.size(), "nodes of the group");
  object.skinnedFlag = in.Read<uint8_t>(Field(where, "skinned flag"));
  const int32_t nameCount = in.Count(Field(where, "material-name count"), kNameBytes);
  offsets.materialNames = in.Offset();
  object.materialNames.reserve(static_cast<size_t>(nameCount));
  for (int32_t k = 0; k < nameCount; ++k) {
    object.materialNames.push_back(in.NameText(Field(where, "material name")));
  }
  // Decided here because it needs both the flag and the node index, which has passed its range
  // check by now.
  object.kind = DecideObjectKind(object.skinnedFlag, group.nodes[object.nodeIndex].name);
}

// The order of the reads is the order of the fields in the file and cannot be changed. Lights,
// bones, objects and cameras refer to the group's nodes by index, so their checks depend on the
// nodes being read first.
void ReadGroup(SceneReader& in, SceneGroup& group, GroupOffsets& offsets, int32_t g,
               int64_t& totalKeys) {
  const std::string where = "group " + std::to_string(g);
  const int32_t nodeCount = in.Count(Field(where, "node count"), kMinNodeBytes);
  group.nodes.resize(static_cast<size_t>(nodeCount));
  for (int32_t n = 0; n < nodeCount; ++n) {
    ReadNode(in, group.nodes[n], where + " node " + std::to_string(n), totalKeys);
  }
  const int32_t lightCount = in.Count(Field(where, "light count"), kMinLightBytes);
  group.lights.resize(static_cast<size_t>(lightCount));
  for (int32_t l = 0; l < lightCount; ++l) {
    ReadLight(in, group.lights[l], group, where + " light " + std::to_string(l));
  }
  group.hasSkin = in.Read<uint8_t>(Field(where, "skin flag")) != 0;
  if (group.hasSkin) ReadSkin(in, group, offsets, where + " skin");
  const int32_t objectCount = in.Count(Field(where, "object count"), kMinObjectBytes);
  group.objects.resize(static_cast<size_t>(objectCount));
  offsets.objects.resize(static_cast<size_t>(objectCount));
  for (int32_t o = 0; o < objectCount; ++o) {
    ReadObject(in, group.objects[o], group, offsets.objects[o],
               where + " object " + std::to_string(o));
  }
  const int32_t valueCount = in.Count(Field(where, "value count"), 4);
  // The values are not kept, but they must be stepped over to reach the camera list behind them.
  in.Skip(static_cast<size_t>(valueCount) * 4, Field(where, "values"));
  const int32_t cameraCount = in.Count(Field(where, "camera count"), 4);
  group.cameraNodes.resize(static_cast<size_t>(cameraCount));
  for (int32_t& camera : group.cameraNodes) {
    camera = in.Index(Field(where, "camera node index"), group.nodes.size(), "nodes of the group");
  }

  // The skin names an object and vertices that are only known now.
  if (group.hasSkin) {
    in.CheckIndex(where + " skin skinned object index", offsets.skinObject, group.skin.objectIndex,
                  group.objects.size(), "objects of the group");
    const SceneObject& skinned = group.objects[group.skin.objectIndex];
    for (size_t b = 0; b < group.skin.bones.size(); ++b) {
      const std::vector<SkinInfluence>& influences = group.skin.bones[b].influences;
      for (size_t k = 0; k < influences.size(); ++k) {
        // The vertex index sits 12 bytes into an influence, after the three floats of its offset.
        // For influence 2 of a bone the reported place is the noted offset plus 2 * 24 + 12 = 60.
        in.CheckIndex(where + " skin bone " + std::to_string(b) + " influence " +
                          std::to_string(k) + " vertex index",
                      offsets.boneInfluences[b] + k * kInfluenceBytes + 12,
                      influences[k].vertexIndex, skinned.positions.size(),
                      "vertices of the skinned object");
      }
    }
  }
}

// Looks a texture entry up in the map, loading it on first use.
uint32_t TextureSlot(const char* entryName, NameMap<uint32_t>& textures,
                     const SceneTextureLoader& loadTexture) {
  if (const uint32_t* slot = textures.Find(entryName)) return *slot;
  const uint32_t slot = loadTexture(entryName);
  textures.Insert(entryName, slot);
  return slot;
}

// Reads one fixed-size record; the caller fills in the texture slots. index is the material's
// position in the file, and it is the number that faces hold once they are resolved.
void ReadMaterial(SceneReader& in, SceneMaterial& material, int32_t index) {
  const std::string where = "material " + std::to_string(index);
  in.Skip(12, Field(where, "leading values"));
  in.Name(material.name, Field(where, "name"));
  in.Skip(4, Field(where, "value"));
  in.Name(material.textureName, Field(where, "texture file name"));
  in.Name(material.lightmapName, Field(where, "lightmap file name"));
  material.mode = in.Int(Field(where, "mode"));
  material.index = index;
}

// Afterwards the faces hold checked indices into scene.materials, whichever way their object
// refers to materials. It needs the complete material table, so it runs after the last material is
// read.
void ResolveObjectMaterials(SceneReader& in, Scene& scene, const std::vector<GroupOffsets>& offsets,
                            const NameMap<const SceneMaterial*>& byName) {
  for (size_t g = 0; g < scene.groups.size(); ++g) {
    for (size_t o = 0; o < scene.groups[g].objects.size(); ++o) {
      SceneObject& object = scene.groups[g].objects[o];
      const ObjectOffsets& at = offsets[g].objects[o];
      const std::string where = "group " + std::to_string(g) + " object " + std::to_string(o);
      if (object.materialNames.empty()) {
        // Faces name global materials directly.
        for (size_t f = 0; f < object.faces.size(); ++f) {
          in.CheckIndex(where + " face " + std::to_string(f) + " material slot",
                        at.faces + f * kFaceBytes + 76, object.faces[f].slotAsRead,
                        scene.materials.size(), "materials of the scene");
        }
        continue;
      }
      object.materials.clear();
      for (size_t k = 0; k < object.materialNames.size(); ++k) {
        const SceneMaterial* const* found = byName.Find(object.materialNames[k].c_str());
        if (found == nullptr) {
          in.Fail(where + " material name", at.materialNames + k * kNameBytes,
                  "no material is named \"" + object.materialNames[k] + "\"");
        }
        // The pointers lead into scene.materials, which must not be resized from here on.
        object.materials.push_back(*found);
      }
      for (size_t f = 0; f < object.faces.size(); ++f) {
        SceneFace& face = object.faces[f];
        in.CheckIndex(where + " face " + std::to_string(f) + " material slot",
                      at.faces + f * kFaceBytes + 76, face.slotAsRead, object.materials.size(),
                      "material names of the object");
        // For an object with the names "brick" and "wood", slot 1 picks "wood"; if that is
        // material 7 of the scene, the face gets 7.
        face.material = object.materials[face.slotAsRead]->index;
      }
    }
  }
}

}  // namespace

// Works in place: folder and extension are cut off and .tga is put on. The whole buffer of
// kMaxPath bytes is copied back however short the text is, so name must have room for that many.
void NormaliseTextureName(char* name) {
  char path[kMaxPath];
  std::strncpy(path, name, kMaxPath - 1);
  path[kMaxPath - 1] = '\0';
  char fileName[kMaxPath];
  std::strncpy(fileName, PathFindFileNameA(path), kMaxPath - 1);
  fileName[kMaxPath - 1] = '\0';
  PathRemoveExtensionA(fileName);
  // The helper adds nothing to a name that still shows a dot ("a.b.c.png" -> "a.b.c"), which would
  // name no picture; the extension is then appended here, within the buffer.
  if (PathAddExtensionA(fileName, ".tga") == TRUE &&
      std::strcmp(fileName + std::max<size_t>(std::strlen(fileName), 4) - 4, ".tga") != 0) {
    const size_t length = std::strlen(fileName);
    // The five bytes are the four characters of the extension and the terminator.
    if (length + 5 <= static_cast<size_t>(kMaxPath)) std::memcpy(fileName + length, ".tga", 5);
  }
  std::memcpy(name, fileName, kMaxPath);
}

// The flag is tested before the name, so a skinned object whose node name contains the moving word
// still counts as skinned.
ObjectKind DecideObjectKind(uint8_t skinnedFlag, const char* nodeName) {
  if (skinnedFlag != 0) return ObjectKind::kSkinned;
  if (std::strstr(nodeName, kMovingNodeWord) != nullptr) return ObjectKind::kMoving;
  return ObjectKind::kStatic;
}

// t is measured in keys. A node without keys gets the identity, and a negative time is treated as
// the first key.
Matrix34 SampleNode(const SceneNode& node, float t) {
  const size_t count = node.keys.size();
  if (count == 0) return Matrix34::kIdentity;
  if (t < 0.0f) t = 0.0f;
  // SampleKeyframes is called only while another key follows the current one. With 10 keys, t =
  // 8.9 still goes there, while 9.0 and above hold the last key. The end of a loop needs this,
  // because sceneTime may run up to the key count itself.
  if (static_cast<size_t>(t) + 1 >= count) {
    const Keyframe& last = node.keys.back();
    Matrix34 m = last.rotation.ToMatrix();
    m.m[3] = last.position.x;
    m.m[7] = last.position.y;
    m.m[11] = last.position.z;
    return m;
  }
  return SampleKeyframes(node.keys.data(), t);
}

// On a format error result.scene stays empty and the partly built scene is destroyed on return.
// Exceptions of other types pass through to the caller.
SceneLoadResult LoadSceneFromBytes(const std::string& fileName, const std::vector<uint8_t>& bytes,
                                   const SceneTextureLoader& loadTexture) {
  SceneLoadResult result;
  auto scene = std::make_unique<Scene>();
  SceneReader in(fileName, bytes);
  try {
    // 1. Groups, with face planes and object kinds.
    const int32_t groupCount = in.Count("group count", kMinGroupBytes);
    scene->groups.resize(static_cast<size_t>(groupCount));
    std::vector<GroupOffsets> offsets(static_cast<size_t>(groupCount));
    int64_t totalKeys = 0;
    for (int32_t g = 0; g < groupCount; ++g)
      ReadGroup(in, scene->groups[g], offsets[g], g, totalKeys);

    // 2. Materials and their textures, each texture loaded once.
    const int32_t materialCount = in.Count("material count", kMaterialBytes);
    // Sized once, before the loop, because byName keeps pointers to the elements and a later
    // resize would leave them dangling.
    scene->materials.resize(static_cast<size_t>(materialCount));
    NameMap<uint32_t> textures;
    NameMap<const SceneMaterial*> byName;
    for (int32_t m = 0; m < materialCount; ++m) {
      SceneMaterial& material = scene->materials[m];
      ReadMaterial(in, material, m);
      if (material.textureName[0] != '\0') {
        // Normalising before the lookup lets names that differ only in folder or extension share
        // one slot: "maps/wall.jpg" and "wall.bmp" both become "wall.tga".
        NormaliseTextureName(material.textureName);
        material.textureSlot = TextureSlot(material.textureName, textures, loadTexture);
      }
      // The name in the file only decides whether the material has a lightmap; its text is then
      // replaced.
      if (material.lightmapName[0] != '\0') {
        // Every lightmapped material shares the one baked picture.
        std::memset(material.lightmapName, 0, sizeof material.lightmapName);
        std::strcpy(material.lightmapName, kSharedLightmapName);
        NormaliseTextureName(material.lightmapName);
        material.lightmapSlot = TextureSlot(material.lightmapName, textures, loadTexture);
      }
      byName.Insert(material.name, &material);
    }

    // 3. Material names of the objects, through the map: the first material of a name wins.
    ResolveObjectMaterials(in, *scene, offsets, byName);
  } catch (const SceneFormatError& error) {
    result.error = error.what();
    return result;
  }

  // 4. Lights, linked to their nodes.
  for (SceneGroup& group : scene->groups) {
    for (SceneLight& light : group.lights) {
      // The node and light pointers are taken only now that the vectors have stopped growing. They
      // survive the move of the unique_ptr below, since the Scene itself stays where it is.
      light.node = &group.nodes[light.nodeIndex];
      scene->lights.Append(&light);
    }
  }

  // 5. The last camera in the file is the active one; it sets the loop length.
  const SceneNode* lastNode = nullptr;
  for (size_t g = 0; g < scene->groups.size(); ++g) {
    const SceneGroup& group = scene->groups[g];
    if (!group.nodes.empty()) lastNode = &group.nodes.back();
    if (!group.cameraNodes.empty()) {
      scene->hasCamera = true;
      scene->cameraGroup = static_cast<int32_t>(g);
      scene->camera = SceneCamera{};
      scene->camera.nodeIndex = group.cameraNodes.back();
    }
  }
  if (scene->hasCamera) {
    // One key is one unit of scene time, so a camera track of 2730 keys gives a length of 2730.
    scene->sceneLength = static_cast<float>(scene->CameraNode()->keys.size());
  } else if (lastNode != nullptr) {
    // Without a camera, the last node of the last group that has nodes sets the length. With no
    // nodes at all, the length keeps its initial value.
    scene->sceneLength = static_cast<float>(lastNode->keys.size());
  }

  // The torch: a light named for it, and the last node that carries its flame.
  for (const SceneLight* light : scene->lights) {
    // The light's node name need only contain the word, while the flame node below must match
    // exactly. If no light qualifies, torchNode is left as it was, even when a node has the
    // flame's name.
    if (std::strstr(light->node->name, kTorchLightWord) == nullptr) continue;
    for (const SceneGroup& group : scene->groups) {
      for (const SceneNode& node : group.nodes) {
        if (std::strcmp(node.name, kTorchNodeName) == 0) scene->torchNode = &node;
      }
    }
  }

  result.scene = std::move(scene);
  return result;
}

SceneLoadResult LoadScene(const std::string& fileName, const SceneTextureLoader& loadTexture) {
  platform::InputFile file = platform::ReadInputFile(fileName, kMaxSceneFileBytes);
  if (file.error != platform::InputError::kNone) {
    SceneLoadResult result;
    // A file that cannot be opened gets a text made here; for other failures the message of the
    // file reader is passed on.
    result.error = file.error == platform::InputError::kCannotOpen
                       ? fileName + ": the scene file is missing or cannot be read"
                       : file.message;
    return result;
  }
  return LoadSceneFromBytes(fileName, file.bytes, loadTexture);
}
