// The sky behind the body: an 11 x 11 grid of screen-space vertices that overfills the screen,
// textured with two sky pictures added together. Its texture coordinates slide as the camera
// turns, and its centre bulges towards the viewer when kicked.
#pragma once

#include <cstdint>

#include "effects/sky/sky_parameters.h"
#include "platform/d3d/d3d_types.h"
#include "sequencing/motion.h"

class SkyGrid {
 public:
  static constexpr int kCells = 10;
  static constexpr int kVertexCount = (kCells + 1) * (kCells + 1);
  static constexpr int kStripLength = 2 * (kCells + 1);

  explicit SkyGrid(const SkyParameters& owner);

  void Tick();
  // A frame between two steps draws the grid part of the way from the step before.
  void Draw();
  // After a switch or a cut the next step is drawn as it is.
  void ForgetHistory() { before.Forget(); }
  void Kick(float velocity) { bulgeVelocity += velocity; }

  D3DTLVERTEX2 vertices[kVertexCount] = {};
  uint16_t stripIndices[kCells * kStripLength] = {};
  float bulge = 1.0f;
  float bulgeVelocity = 0.0f;

 private:
  const SkyParameters& owner;
  struct Vertices {
    D3DTLVERTEX2 v[kVertexCount];
  };
  StepHistory<Vertices> before;
  Vertices shown;
  Vertices Now() const;
};
