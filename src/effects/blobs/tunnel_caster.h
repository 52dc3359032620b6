// Renders a textured tube by casting one ray per corner of a coarse 32 x 32 screen grid against an
// infinite cylinder around the z axis. Each ray leaves texture coordinates and two lighting terms;
// the grid is then drawn as Gouraud-shaded, textured strips, so the device interpolates between
// the grid points.
#pragma once

#include "math/vector3.h"

// One grid point's result: u runs along the tube, v around it; shade 0 is fully lit and 1 black;
// glow is the distance term of the glow light (the drawing turns 1 - glow into a red glow).
struct TunnelSample {
  float u = 0.0f;
  float v = 0.0f;
  float shade = 0.0f;
  float glow = 0.0f;
};

// The tube's scroll and turn. Tunnels given one motion move together; dt counts 30 ms steps.
struct TunnelMotion {
  float phase = 0.0f;
  float uOffset = 0.0f;
  float yawDegrees = 0.0f;

  void Advance(float dt) {
    phase += dt * 0.01f;
    uOffset += dt * 0.015f;
  }
};

class TunnelCaster {
 public:
  static constexpr int kGridSize = 32;
  static constexpr int kSampleCount = kGridSize * kGridSize;
  static constexpr float kDefaultRadius = 3.5f;
  // Degrees to radians with pi taken as 3.1416.
  static constexpr float kYawToRadians = 0.017453333333333335f;

  // With a motion of its own, or sharing the given one (which outlives it).
  TunnelCaster();
  explicit TunnelCaster(TunnelMotion& shared);

  // The grid's rays spread this many times wider across than for a 4:3 frame, so a wider frame
  // shows more at the sides rather than the same view stretched.
  void SetWidthScale(float scale);

  void SetOrigin(float x, float y, float z) { origin.Set(x, y, z); }
  void SetGlowPoint(float x, float y, float z) { glowPoint.Set(x, y, z); }
  void SetLampPoint(float x, float y, float z) { lampPoint.Set(x, y, z); }
  void SetTwist(float t) { twist = t; }

  // The scroll and the turn, of every tunnel that shares this one's motion.
  void Advance(float dt) { Motion().Advance(dt); }
  void SetYaw(float degrees) { Motion().yawDegrees = degrees; }
  TunnelMotion& Motion() { return shared != nullptr ? *shared : ownMotion; }
  const TunnelMotion& Motion() const { return shared != nullptr ? *shared : ownMotion; }

  // Recomputes all samples, the rays turned about the y axis by the shared yaw.
  void CastAll();

  const TunnelSample* Samples() const { return samples; }
  // The unit ray of a grid point before any turn.
  const Vector3& Ray(int row, int column) const { return rays[row * kGridSize + column]; }

  // Row-major, row 0 at the top of the screen, column 0 at the left.
  TunnelSample samples[kSampleCount];
  Vector3 rays[kSampleCount];
  Vector3 dir;
  float radius = kDefaultRadius;
  Vector3 origin;
  Vector3 glowPoint;
  float wobble = 0.0f;
  float twist = 0.0f;
  Vector3 lampPoint;

 protected:
  TunnelMotion ownMotion;
  TunnelMotion* shared = nullptr;

  // Casts dir from origin against the tube into samples[index], with the given scroll values. A
  // ray that misses gives a black point; a ray whose both hits lie behind the eye keeps the
  // sample it had.
  void CastTube(int index, float phaseValue, float uOffsetValue, float vOffsetValue);
};
