// Effect 6: liquid metal in an open box. The room grid runs in its walls mode, so five faces of the
// box are solid; a ball and a ring drift inside along a smooth random path and melt into the walls
// and each other. A spring pulled by the music twists or turns the whole surface and stretches the
// background picture; a flash lights the highlights blue.
#pragma once

#include <cstdint>

#include "effects/blobs/blob_mesh.h"
#include "effects/blobs/field_grid.h"
#include "math/vector3.h"
#include "render/renderer.h"
#include "sequencing/effect.h"

class BlobRoomEffect : public Effect {
 public:
  static constexpr int kNoCommand = 200;
  static constexpr int kPathCount = 100;
  static constexpr float kFlashRest = -1000.0f;
  // Drops that float through the room beside the ball and the ring.
  static constexpr int kDropCount = 3;
  // Behind the room, dimmed: where the turning room swings aside, the space beyond it reads as
  // dark, not as a pale void.
  static constexpr D3DCOLOR kBackgroundColour = 0xFF40362Eu;

  // The grid is the run's (shell/effect_resources.h).
  explicit BlobRoomEffect(FieldGrid& grid);

  void Init() override;
  void Render() override;
  void Tick() override {}
  // Kept for the next Render, which applies it.
  int OnCommand(int command) override;
  void PreRender() override;
  void Activate() override;

  // Steps 3 to 11 of a frame: time, path, camera, light, flash, spring and the pending command.
  void Advance();
  // Adds this frame's ball and ring to the grid and polygonises it in the walls mode.
  void BuildField();
  // Colours each vertex: chrome on the blobs, the walls' colour where the surface lies on a wall,
  // blended where a blob melts into one. Reads the positions before they are bent.
  void TintTriangles();
  // Twists (or, once turned, turns) the triangles in place by the spring's angle.
  void BendTriangles();
  // Cuts the bent triangles where they pass kNearDepth in front of the eye and leaves out what
  // lies behind it; returns how many triangles the grid's buffer now holds for drawing.
  int32_t ClipNearTriangles();
  BlobMeshParameters MeshParameters() const;

  // Turning, the walls nearest the eye swing past it; what came behind it was drawn mirrored
  // across the whole frame.
  static constexpr float kNearDepth = 40.0f;

  FieldGrid& grid;
  uint32_t texture = kNoTexture;
  uint32_t lastTick;
  float flash = kFlashRest;
  int pendingCommand = kNoCommand;
  int fieldMode = 0;  // kept from the commands; the room always runs its walls mode
  float springPos = 0.0f;
  float springVel = 0.0f;
  float springTarget = 0.0f;
  float springStiffness = 0.008f;
  float springDamping = 0.95f;
  float lightZ = 1.0f;
  float screenW = 640.0f;
  float screenH = 480.0f;
  int turnMode = 0;
  float camZ = -1000.0f;
  float pathX = 0.0f;
  float pathY = 0.0f;
  Vector3 pathPoints[110];
  int pathCount = kPathCount;
  float pathT = 0.0f;
  float pathSegment = 0.0f;
  float angle = 0.0f;
  Vector3 light{0.0f, 1.0f, 0.0f};
  // Where the drops are this frame, in grid index units.
  Vector3 drops[kDropCount];

 private:
  void DrawBackground();
  D3DTLVERTEX vertices[kBlobVertexCapacity];
};
