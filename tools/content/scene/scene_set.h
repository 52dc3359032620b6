// The crypt: a great hall with a fireplace and columns, a vaulted corridor with ribbed arches and
// stairs down to a columned crypt; its lights, moving objects, skinned banner, camera and torch.
#pragma once

#include <string>
#include <vector>

#include "content/scene/light_baker.h"
#include "content/scene/scene_model.h"
#include "content/scene/surface.h"

namespace content::scene {

constexpr int kSceneKeys = 2400;  // about 88 s at 27.3 keys per second
constexpr double kFirePlace[3] = {-33.134, 75.062, 196.227};

struct SetLight {
  std::string name;
  BakeLight bake;
};

// What the set is made of before it is baked and written.
struct SetDescription {
  std::vector<Material> materials;
  std::vector<SetObject> statics;   // group 0, lit by the baker
  std::vector<SetLight> lights;     // group 0's lights
  BakeLight torchOnWall;            // the torch's light where it hangs at key 0
  std::vector<Group> movingGroups;  // groups 1 to 3: moving objects and the skinned banner
  Group cameraGroup;                // the camera, the torch and its light
  std::vector<Key> cameraKeys;
};

SetDescription DescribeSet();

// The ambient light of the set at a point: warmer in the hall, colder below.
Vec3 SetAmbient(Vec3 p);

// Turns static objects into file objects of `group`, one node each (its origin at key 0),
// with lightmap coordinates from their baked charts.
void AppendStaticObjects(const std::vector<SetObject>& objects,
                         const std::vector<Material>& materials, int atlasSize, Group& group);

}  // namespace content::scene
