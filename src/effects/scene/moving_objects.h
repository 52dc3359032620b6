// The scene's moving and skinned objects: registered once with their faces bucketed by material,
// drawn each frame at their pose inside fixed windows of the scene clock.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/scene/name_map.h"
#include "effects/scene/scene_material.h"
#include "effects/scene/scene_types.h"
#include "effects/scene/scene_view.h"
#include "platform/d3d/d3d_types.h"

struct FaceBucket {
  std::vector<const SceneFace*> faces;
};

struct MovingObject {
  SceneObject* object = nullptr;
  SceneGroup* group = nullptr;
  // One per material name of the object; without names, one per global material its faces use.
  std::vector<FaceBucket> buckets;
};

struct MovingObjectList {
  PtrList<MovingObject> entries;
  std::vector<std::unique_ptr<MovingObject>> owned;
  std::vector<D3DTLVERTEX> vertices;  // room for the largest bucket
  uint32_t verticesProjected = 0;
};

// The first moving or skinned object of each group that has one, then every such object of those
// groups: the first of each group is thus listed twice.
void RegisterMovingObjects(MovingObjectList& list, Scene& scene);

// Whether list entry `entry` shows at scene time t.
bool MovingObjectVisible(uint32_t entry, float t);

// Poses the group's skinned object by its bones at time t.
void PoseSkin(SceneGroup& group, float t);

// Draws the entries whose windows hold t.
void DrawMovingObjects(MovingObjectList& list, float t, const SceneView& view,
                       const std::vector<SceneMaterial>& materials, MaterialCache& cache);
