/*
 * Assembles the set before baking and turns patch surfaces into indexed triangle meshes.
 * DescribeSet gathers materials, static parts, lights, moving groups and the camera group;
 * ToObject samples each patch on its grid, and AppendStaticObjects calls it once per static
 * object. Objects and lights refer to nodes by position in the group's list, so the order in which
 * nodes are pushed matters.
 */
#include "content/scene/scene_set.h"

#include <algorithm>

#include "content/scene/light_baker.h"
#include "content/scene/set_parts.h"

namespace content::scene {
namespace {

int SlotOf(std::vector<std::string>& names, const std::string& name) {
  const auto it = std::find(names.begin(), names.end(), name);
  if (it != names.end()) return static_cast<int>(it - names.begin());
  names.push_back(name);
  return static_cast<int>(names.size()) - 1;
}

}  // namespace

Object ToObject(const std::vector<Patch>& patches, Vec3 origin,
                const std::vector<Material>& materials, int atlasSize, int node,
                bool globalMaterials) {
  Object object;
  object.node = node;
  for (const Patch& patch : patches) {
    // Triangle indices are local to their patch, so base shifts them past the vertices of earlier
    // patches; patches share no vertices.
    const int32_t base = static_cast<int32_t>(object.vertices.size());
    const int stride = patch.cellsS + 1;
    for (int j = 0; j <= patch.cellsT; ++j) {
      for (int i = 0; i <= patch.cellsS; ++i)
        object.vertices.push_back(GridPoint(patch, i, j) - origin);
    }
    // Texture repeats across the patch: a side 200 long with a tile of 100 repeats twice, so its
    // coordinate runs from 0 to 2.
    const double repeatS = LengthS(patch) / patch.tile, repeatT = LengthT(patch) / patch.tile;
    // With global materials the slot indexes the whole set's list and materialNames stays empty;
    // otherwise it indexes this object's own names, in order of first use.
    const int slot = globalMaterials ? patch.material
                                     : SlotOf(object.materialNames, materials[patch.material].name);
    for (const GridTriangle& t : PatchTriangles(patch)) {
      Face face;
      face.slot = slot;
      for (int c = 0; c < 3; ++c) {
        // Vertices were pushed row by row, i fastest: with cellsS = 4 the stride is 5, so i = 2, j
        // = 1 is base + 7.
        face.index[c] = base + t.j[c] * stride + t.i[c];
        const double s = static_cast<double>(t.i[c]) / patch.cellsS;
        const double u = static_cast<double>(t.j[c]) / patch.cellsT;
        face.uv[2 * c] = static_cast<float>(s * repeatS);
        face.uv[2 * c + 1] = static_cast<float>(u * repeatT);
        if (patch.lightmapped) {
          LightmapUv(patch, atlasSize, s, u, face.lightmapUv[2 * c], face.lightmapUv[2 * c + 1]);
        }
      }
      object.faces.push_back(face);
    }
  }
  return object;
}

Vec3 SetAmbient(Vec3 p) { return p.y > -210 ? Vec3{0.23, 0.2, 0.16} : Vec3{0.17, 0.175, 0.2}; }

SetDescription DescribeSet() {
  SetDescription set;
  set.materials = Materials();
  for (auto part : {Hall(), Corridor(), Crypt()}) {
    for (SetObject& object : part) set.statics.push_back(std::move(object));
  }
  set.lights = Lights();
  set.movingGroups = MovingGroups(set.materials);

  set.cameraKeys = Track(CameraKey);
  Group& camera = set.cameraGroup;
  camera.nodes.push_back({"Camara01", set.cameraKeys});
  camera.nodes.push_back({"Spray antorcha mano", Track(TorchKey)});
  camera.nodes.push_back({"Luz antorcha", Track(TorchKey)});
  // Node 2 is "Luz antorcha", pushed just above.
  camera.lights.push_back({2, {1.0f, 0.6f, 0.25f}, {}});
  camera.cameras.push_back(0);
  set.torchOnWall = {kTorchOnWall + Vec3{0, 0, 4}, {1.5, 0.85, 0.35}, 70, 3, {"Soporte antorcha"}};
  return set;
}

void AppendStaticObjects(const std::vector<SetObject>& objects,
                         const std::vector<Material>& materials, int atlasSize, Group& group) {
  for (const SetObject& object : objects) {
    group.nodes.push_back({object.name, StillTrack(object.origin)});
    group.objects.push_back(ToObject(object.patches, object.origin, materials, atlasSize,
                                     static_cast<int>(group.nodes.size()) - 1,
                                     object.globalMaterials));
  }
}

}  // namespace content::scene
