// Effect 4: a flight through a ray-cast tube with metaballs floating in front. The tube wears the
// metal picture, lit by a lamp near the eye and by a red glow that the flash command sends down
// it; two glass balls and a ring follow looping key paths through the tunnel grid. The music
// switches the field's trail modes, grows or shrinks the ring and twists the tube.
#pragma once

#include <cstdint>

#include "effects/blobs/blob_mesh.h"
#include "effects/blobs/field_grid.h"
#include "effects/blobs/tunnel_caster.h"
#include "math/vector3.h"
#include "render/renderer.h"
#include "sequencing/effect.h"
#include "sequencing/motion.h"

class BlobTunnelEffect : public Effect {
 public:
  static constexpr int kNoCommand = 200;
  static constexpr int kEyePathCount = 100;
  static constexpr int kKeySlots = 10;
  static constexpr int kTubeRows = TunnelCaster::kGridSize - 1;
  static constexpr int kTubeVertexCount = kTubeRows * TunnelCaster::kGridSize * 2;
  static constexpr float kFlashRest = -1000.0f;

  // The grid and the tube are the run's (shell/effect_resources.h).
  BlobTunnelEffect(FieldGrid& grid, TunnelCaster& tunnel);

  void Init() override;
  void Render() override;
  // The flash runs down per animation tick.
  void Tick() override;
  // Kept for the next Render, which applies it.
  int OnCommand(int command) override;
  // The tube covers the whole screen: nothing to clear.
  void PreRender() override {}
  void Activate() override;

  // Steps 2 to 8 of a frame: time, the paths, the eye and the cast of the tube.
  void AdvanceAndCast();
  void DrawTube();
  void ApplyCommand();
  // This frame's balls and ring into the grid, and the ring's growth or shrinking for the next.
  void BuildField();
  BlobMeshParameters MeshParameters() const;
  // The frame's size, and the tube's rays spread to fill it.
  void UseScreen(float w, float h);
  // The width of the 4:3 picture of the frame's height: the blobs' horizontal scale.
  float PictureWidth() const;
  // The flash as a frame between two steps shows it: part of the way from the step before.
  float ShownFlash() const;

  FieldGrid& grid;
  TunnelCaster& tunnel;
  uint32_t wallTexture = kNoTexture;
  uint32_t blobTexture = kNoTexture;
  uint32_t lastTick;
  float flash = kFlashRest;
  int pendingCommand = kNoCommand;
  int fieldMode = 0;
  int ringMode = 0;
  float springPos = 0.0f;
  float springVel = 0.0f;
  float springTarget = 0.0f;
  float springStiffness = 0.008f;
  float springDamping = 0.95f;
  float lightZ = 1.0f;
  float screenW = 640.0f;
  float screenH = 480.0f;

  // Kept for the whole run, across activations.
  Vector3 eyePath[kEyePathCount + 3];
  float eyeT = 0.0f;
  float eyeSegment = 0.0f;
  float ballT = 0.0f;
  int ballSegment[3] = {0, 0, 0};
  Vector3 ballKeys[3][kKeySlots];
  int ballKeyCount[3] = {4, 5, 5};
  float ballStrength[2] = {1.3f, 2.0f};
  float ringRadius = 0.0f;
  float ringStrength = 3.5f;
  float blobOffX = 0.0f;
  float blobOffY = 0.0f;
  float blobCamZ = -1000.0f;
  Vector3 light{0.0f, 1.0f, 0.0f};

 private:
  StepHistory<float> flashBefore;
  D3DTLVERTEX tube[2048];
  D3DTLVERTEX vertices[kBlobVertexCapacity];
};
