// The parts the set is built from, shared by the files that describe it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content/scene/scene_model.h"
#include "content/scene/scene_set.h"
#include "content/scene/surface.h"

namespace content::scene {

constexpr double kPi = 3.14159265358979323846;

// Global material indices, in the order of Materials().
enum SetMaterial : int {
  kStone,
  kFloor,
  kBrick,
  kMarble,
  kWood,
  kSoot,
  kEmbers,
  kIron,
  kGold,
  kGhost,
  kBanner,
  kStoneOld,
  kGlass,
  // The moving objects' own pictures: drawn without a lightmap and with white vertices, they
  // carry their light in eight bands of brightness, each face mapped into the band its normal
  // earns (see ShadeMovingObject).
  kIronShaded,
  kGoldShaded,
  kGhostShaded,
  kTorch,
};

// Bands of brightness in a shaded picture, from the darkest (band 0, at the top) to full light.
constexpr int kShadeBands = 8;
// How bright band k is, 0..1.
double ShadeOfBand(int band);

std::vector<Material> Materials();

// The static set, room by room, and its lights.
std::vector<SetObject> Hall();
std::vector<SetObject> Corridor();
std::vector<SetObject> Crypt();
std::vector<SetLight> Lights();

// Groups 1 to 3: the moving objects, then the skinned banner in the last.
std::vector<Group> MovingGroups(const std::vector<Material>& materials);

// Tracks of kSceneKeys keys: standing still, or sampled from a function of the key.
std::vector<Key> StillTrack(Vec3 position);
std::vector<Key> Track(const std::function<Key(double t)>& at);

// The camera's flight, and the torch: on its bracket, then carried ahead of the camera.
Key CameraKey(double k);
Key TorchKey(double k);
extern const Vec3 kTorchOnWall;

void Add(std::vector<Patch>& to, std::vector<Patch> more);

// Patches as a file object: the grid vertices less `origin`, faces with texture and lightmap
// coordinates, and a material slot into the object's own name list (or global indices).
Object ToObject(const std::vector<Patch>& patches, Vec3 origin,
                const std::vector<Material>& materials, int atlasSize, int node,
                bool globalMaterials = false);

}  // namespace content::scene
