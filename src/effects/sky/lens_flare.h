// The wandering sun: a point circling the scene that changes colour, lights the body as the second
// light and draws a chain of twelve flare sprites along the line from the sun through a point
// ahead of the camera, unless the body hides it.
#pragma once

#include <cstdint>

#include "effects/sky/sky_parameters.h"
#include "math/vector3.h"

class MorphMesh;

struct LensFlareElement {
  float colour[3];
  int texture;  // -1: the animated shine; 0..4: one of the flare shapes
  float size;
  float position;  // 1 at the sun, 0 at the point ahead of the camera, negative beyond it
};

// Whether the segment from start to end crosses the triangle (v0, v1, v2) whose face normal is n.
bool SegmentHitsTriangle(const Vector3& start, const Vector3& end, const Vector3& v0,
                         const Vector3& v1, const Vector3& v2, const Vector3& n);

class LensFlare {
 public:
  static constexpr int kElementCount = 12;

  LensFlare(const SkyParameters& owner, const MorphMesh& mesh);

  void Update();
  // Whether any triangle of the body lies between the eye and the sun.
  bool SunHidden() const;
  void Draw();

  LensFlareElement elements[kElementCount];
  int elementCount = kElementCount;
  Vector3 source;
  float angleA = 0.0f;
  float angleB = 0.0f;
  float distance = 45.0f;
  float rateA = 0.003f;
  float rateB = 0.005f;
  float scale = 1.5f;
  int shineFrame = 0;
  float colour[3] = {1.0f, 1.0f, 0.1f};
  float colourRate[3] = {0.01f, 0.015f, 0.02f};

 private:
  const SkyParameters& owner;
  const MorphMesh& mesh;
};
