// Effect 5: a tumbling swarm of glowing sprites over a background picture, on top of a zooming,
// fading copy of the frames shown before. Commands fire explosions into the swarm, switch how
// strongly its particles repel each other and set the length of the trails.
#pragma once

#include <cstdint>

#include "effects/objects/particle_swarm.h"
#include "math/matrix34.h"
#include "math/vector3.h"
#include "platform/d3d/d3d_types.h"
#include "render/renderer.h"
#include "sequencing/effect.h"

// Where a particle's sprite lands on the screen: its centre and half sizes in pixels.
struct ParticleSprite {
  bool shown = false;  // false: nearer than the eye's limit, not drawn
  int32_t x = 0;
  int32_t y = 0;
  int32_t halfWidth = 0;
  int32_t halfHeight = 0;
};

// A rectangle in pixels, right and bottom included as the copy expects them.
struct CopyRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

class ObjectsEffect : public Effect {
 public:
  static constexpr int kControlPointCount = 10;
  static constexpr float kZoomStep = 0.025f;

  ObjectsEffect();

  void Init() override;
  void Render() override;
  void Tick() override;
  int OnCommand(int command) override;
  // The zoomed copy of the last frame is the background: nothing is cleared.
  void PreRender() override {}
  void Activate() override;

  // The background picture over the whole screen, turned by 180 degrees.
  void DrawBackground();
  ParticleSprite SpriteOf(const SwarmParticle& particle) const;
  // The sprite in the particle's colour scaled by `brightness` (0..1).
  void DrawSprite(const SwarmParticle& particle, const ParticleSprite& sprite, float brightness);
  void DrawParticle(const SwarmParticle& particle) {
    DrawSprite(particle, SpriteOf(particle), 1.0f);
  }

  // The uniform cubic B-spline point of the closed zoom path, in -0.5..0.5 units.
  Vector3 ZoomPathPoint(int segment, float t) const;
  // The part of the shown frame that the next frame stretches over the whole screen.
  CopyRect ZoomCopyRect() const { return ZoomCopyRect(zoomCentreX, zoomCentreY); }
  CopyRect ZoomCopyRect(float centreX, float centreY) const;
  uint8_t TrailAlphaByte() const;

  float angleX = 0.0f;
  float angleZ = 0.0f;
  float spinX = 0.03f;
  float spinZ = -0.02f;
  float spinAccelX = 0.0f;
  float spinAccelZ = 0.0f;
  Matrix34 rotation;
  float trailAlpha = 0.0f;
  Vector3 controlPoints[kControlPointCount];
  int zoomSegment = 0;
  float zoomT = 0.0f;
  float zoomCentreX = 0.0f;
  float zoomCentreY = 0.0f;
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  float aspect = 1.33f;
  float focal = 1.7321125f;
  uint32_t backgroundTexture = kNoTexture;
  uint32_t particleTexture = kNoTexture;
  // Made last, from the seeds 0.2 (pair repulsion), 2.0 (central strength) and 0.99 (damping).
  ParticleSwarm swarm;

 private:
  // The zoom's centre at the step before, for frames between two steps.
  struct Centre {
    float x = 0.0f;
    float y = 0.0f;
  };
  StepHistory<Centre> centreBefore;
};
