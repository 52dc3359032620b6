// What the fountain's parts read from their owner: the physics constants, the camera, the lights
// and the projection. The effect derives from it, so the parts can be built and tested alone.
#pragma once

#include <cstdint>

#include "math/matrix34.h"
#include "math/vector3.h"
#include "platform/d3d/d3d_types.h"

// A point light: position, then diffuse and specular colour (r, g, b).
struct FountainLight {
  Vector3 position;
  float diffuse[3] = {0.0f, 0.0f, 0.0f};
  float specular[3] = {0.0f, 0.0f, 0.0f};
};

// The camera looks from eye at target; a point p goes to (right·(p − eye), up·(p − eye),
// forward·(p − eye)), so the third component is the depth in front of the eye.
struct FountainCamera {
  Vector3 eye;
  Vector3 target{0.0f, 0.0f, -20.0f};
  Vector3 upHint{0.0f, 0.0f, 1.0f};
  Vector3 forward{0.0f, 0.0f, -1.0f};
  Vector3 right{1.0f, 0.0f, 0.0f};
  Vector3 up{0.0f, -1.0f, 0.0f};
  Matrix34 transform;

  // Rebuilds the axes and the transform from eye, target and upHint.
  void Aim();
  Vector3 ToCamera(const Vector3& p) const { return Matrix34::TransformPoint(transform, p); }
};

struct FountainParameters {
  static constexpr int kLightSlots = 2;

  float cubeSpringK = 0.2f;
  float cornerGravity = 0.05f;
  float liftFactor = 0.15f;
  float cornerDamping = 0.93f;
  float waterSpringK = 0.1f;
  float waterRestoreK = 0.1f;
  float splashFactor = 0.08f;
  float waterDamping = 0.96f;
  float wallBounce = 1.0f;
  float projScale = 2.5439f;
  float aspect = 640.0f / 480.0f;
  float fieldOfView = 20.0f;
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  FountainCamera camera;
  FountainLight lights[kLightSlots] = {
      {{0.0f, 0.0f, 5.0f}, {0.9f, 0.9f, 0.9f}, {0.7f, 0.7f, 0.7f}},
      {},
  };
  int32_t lightCount = 1;

  // The screen record of a camera-space point: x and y through the projection around the screen's
  // integer centre, z scaled into the depth range, rhw 1.
  void Project(const Vector3& cameraPos, D3DTLVERTEX& vertex) const;
  int32_t LightsInUse() const;
};

// trunc(alpha·255) << 24 | trunc(r·255) << 16 | trunc(g·255) << 8 | trunc(b·255).
uint32_t PackColor(float alpha, const float rgb[3]);
