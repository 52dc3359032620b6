// What the sky effect's parts read from their owner: the body's stiffnesses, the camera, the lights
// and the projection. The effect derives from it, so the parts can be tested on their own.
#pragma once

#include <cstdint>

#include "math/matrix34.h"
#include "math/vector3.h"

struct SkyLight {
  Vector3 position;
  float diffuse[3] = {0.0f, 0.0f, 0.0f};
  float specular[3] = {0.0f, 0.0f, 0.0f};
};

// The camera swings around the origin on a sphere of radius `radius`; angles in degrees.
struct OrbitCamera {
  // A point p goes to (right·(p + eye), up·(p + eye), forward·(p + eye)); the depth is the negated
  // third component.
  Matrix34 transform;
  Vector3 eye;
  Vector3 target;
  Vector3 upHint;
  Vector3 forward;
  Vector3 up;
  Vector3 right;
  float azimuth = 0.0f;
  float polar = 0.0f;
  float radius = 95.0f;

  // Places the eye from the angles and rebuilds the axes and the transform.
  void Update();
};

struct SkyParameters {
  static constexpr int kLightSlots = 3;
  static constexpr int kTextureSlots = 18;
  static constexpr int kReflectionSlot = 0;
  static constexpr int kSkySlot = 1;
  static constexpr int kFirstShineSlot = 2;
  static constexpr int kShineFrames = 10;
  static constexpr int kFirstFlareSlot = 12;
  static constexpr int kFlareShapes = 5;
  static constexpr int kSecondSkySlot = 17;

  float meshSpringK = 0.46f;
  float meshAnchorK = 0.15f;
  float meshDamping = 0.95f;
  OrbitCamera camera;
  int32_t lightCount = 2;
  SkyLight lights[kLightSlots] = {
      {{0.0f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.6f}, {0.0f, 0.0f, 0.0f}},
      {{0.0f, 0.0f, 100.0f}, {0.7f, 0.7f, 0.7f}, {0.9f, 0.2f, 0.2f}},
      {},
  };
  float aspect = 640.0f / 480.0f;
  float fieldOfView = 1.0471667f;
  float projScale = 1.7320508f;
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  // Renderer slots as LoadTexture gave them (kNoTexture binds no picture).
  uint32_t textures[kTextureSlots] = {};
};
