// The basin around the water: a sunken floor under it and sloped banks rising beyond the rim,
// drawn with the stone picture. Its floor keeps the loose corners of a burst word inside.
#pragma once

#include <cstdint>

#include "effects/fountain/fountain_parameters.h"
#include "math/vector3.h"

struct PoolVertex {
  Vector3 position;
  Vector3 cameraPos;
  float u = 0.0f;
  float v = 0.0f;
};

struct PoolTriangle {
  uint32_t corner[3];
  Vector3 normal;  // unit, pointing up and into the basin
};

class Pool {
 public:
  static constexpr int kVertexCount = 9;
  static constexpr int kTriangleCount = 12;
  static constexpr int kFloorTriangles = 4;  // the first four
  // Triangles turned further away than this from the camera are not drawn.
  static constexpr float kFacingLimit = 0.2f;
  static constexpr float kNearestDepth = 0.1f;

  Pool(const FountainParameters& owner, const Vector3& origin, float size, float depth);

  // A point below one of the floor planes takes that plane's normal times wallBounce as its
  // velocity; below several, the last one's.
  void PoolFloor(const Vector3& position, Vector3& velocity) const;
  // The triangles facing the camera, one list each; the caller binds the stone picture. The floor
  // is drawn without writing depth, the banks with.
  void Draw();

  PoolVertex vertices[kVertexCount];
  PoolTriangle triangles[kTriangleCount];

 private:
  const FountainParameters& owner;
};
