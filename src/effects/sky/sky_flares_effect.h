// Effect 2: a camera swings around a chrome soft body in front of a bulging two-layer sky; a
// wandering sun with a lens flare lights it and meteors fall onto it, leaving coloured glows. The
// music's commands change the body's shape, blow it outward, add or remove meteors, switch its
// anchoring off and on and punch the camera's zoom.
#pragma once

#include <cstdint>

#include "effects/sky/lens_flare.h"
#include "effects/sky/morph_mesh.h"
#include "effects/sky/sky_grid.h"
#include "effects/sky/sky_parameters.h"
#include "sequencing/effect.h"
#include "sequencing/motion.h"

class DataArchive;

constexpr const char* kMorphMeshEntry = "pp.dat";

class SkyFlaresEffect : public Effect, public SkyParameters {
 public:
  // Loads the body from the archive (the demo's own when none is given); a missing or malformed
  // mesh entry ends the demo with a message naming the field at fault.
  explicit SkyFlaresEffect(DataArchive* archive = nullptr);

  void Init() override;
  void Render() override;
  void Tick() override;
  int OnCommand(int command) override;
  void Activate() override;

  float zoom = 1.0f;
  float zoomVelocity = 0.0f;
  float orbitX0 = 1.9f;
  float orbitX1 = -2.6f;
  float orbitV0 = 0.0f;
  float orbitV1 = 0.0f;
  int32_t flareOn = 1;
  MorphMesh mesh;
  LensFlare flare;
  SkyGrid grid;

 private:
  void RenderNow();
  // What a frame between two steps shows of the step before: the camera, the zoom and the sun.
  struct View {
    OrbitCamera camera;
    float projScale = 0.0f;
    Vector3 sun;
  };
  View ViewNow() const { return {camera, projScale, flare.source}; }
  StepHistory<View> viewBefore;
};
