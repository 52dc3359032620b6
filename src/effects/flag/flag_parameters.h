// The settings the flag effect shares with its cloth and its text lines. The effect derives from
// this record, so the cloth and the lines read their owner's current values on every step.
#pragma once

#include "math/vector3.h"

// A point light of the cloth: position, then diffuse and specular colour (r, g, b).
struct FlagLight {
  Vector3 position;
  float diffuse[3];
  float specular[3];
};

struct FlagParameters {
  static constexpr int kMaxLights = 2;

  int screenWidth = 640;
  int screenHeight = 480;
  float springStiffness = 0.2f;
  float bendStiffness = 0.5f;
  float clothDamping = 0.7f;
  float clothGravity = 0.0f;
  float windStrength = 1.6f;
  float textDamping = 0.8f;
  float textImpulseScale = 0.012f;
  float textGravity = 0.001f;
  float aspect = 640.0f / 480.0f;
  float projScale = 1.7321125f;
  Vector3 wind{0.0f, -0.7f, 0.4f};
  Vector3 eye{0.0f, 0.0f, 0.0f};
  // Only light 0 is in use; its position follows the eye on every tick.
  FlagLight lights[kMaxLights] = {
      {{100.0f, 0.0f, 0.0f}, {0.6f, 0.6f, 0.6f}, {0.4f, 0.4f, 0.4f}},
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
  };
  int lightCount = 1;
};
