// Effect 9: a lightmapped set through which a keyframed camera flies, with moving and skinned
// objects in their windows of time, a fire burning in the hearth and a torch carried through.
// It runs on elapsed time, not on the ticks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "effects/scene/moving_objects.h"
#include "effects/scene/scene_fire.h"
#include "effects/scene/scene_loader.h"
#include "effects/scene/scene_material.h"
#include "effects/scene/scene_octree.h"
#include "effects/scene/scene_view.h"
#include "sequencing/effect.h"

// Keys per elapsed millisecond: the single-precision value just below 0.0273.
constexpr float kKeysPerMillisecond = 0.027299998f;
constexpr float kTorchStartKey = 1150.0f;
constexpr float kTorchStopKey = 2040.0f;

class SceneEffect : public Effect {
 public:
  void Init() override;
  void Render() override;
  void Tick() override {}
  int OnCommand(int) override { return 1; }
  void Activate() override;

  // The whole preparation of a loaded scene: registration of the moving objects, the fire set-up
  // and the octree. Takes the scene over.
  void Prepare(std::unique_ptr<Scene> loaded, uint32_t fireTexture);
  void RenderSceneFrame(float dt);

  ViewportRect viewport;
  std::unique_ptr<Scene> scene;
  float sceneTime = 0.0f;
  uint32_t lastReading = 0;
  SceneView view;
  MovingObjectList moving;
  SceneOctree octree;
  MaterialCache materialCache;
  FireSystem fire;
  Vector3 torchPosition;
  bool firstFrameDone = false;
  bool torchStopped = false;
};
