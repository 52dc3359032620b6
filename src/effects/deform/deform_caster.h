// The tunnel caster's grid and tube, turned into a family of full-screen texture deformations: a
// surface mode picks, per grid point, one of four mappings from the turned ray to the texture (two
// analytic warps, the tube, a rotating zoom). Unlike the tunnel, its scroll values and its turn are
// its own and advance at their own speeds.
#pragma once

#include <cstdint>

#include "effects/blobs/tunnel_caster.h"

class DeformCaster : public TunnelCaster {
 public:
  enum Mode : int32_t { kWarp = 0, kWaves = 1, kTube = 2, kRotozoom = 3 };

  void SetMode(int32_t value) { mode = value; }
  void SetPhase(float value) { phase = value; }
  void SetUOffset(float value) { uOffset = value; }
  void SetVOffset(float value) { vOffset = value; }
  void SetAngle(float value) { angle = value; }
  void SetPhaseSpeed(float value) { phaseSpeed = value; }
  void SetUSpeed(float value) { uSpeed = value; }
  void SetVSpeed(float value) { vSpeed = value; }
  void SetAngleSpeed(float value) { angleSpeed = value; }
  void SetWobble(float value) { wobble = value; }

  // dt counts 30 ms steps and may be negative (the second layer looks ahead, then steps back).
  void Advance(float dt) {
    phase += dt * phaseSpeed;
    uOffset += dt * uSpeed;
    angle += dt * angleSpeed;
  }

  // Recomputes all samples by the current mode; an unknown mode leaves them as they are.
  void CastAll();

  int32_t mode = kWarp;
  // The zoom factor in the rotozoom.
  float phase = 0.0f;
  // The warp parameter of the two analytic modes.
  float uOffset = 0.0f;
  float vOffset = 0.0f;
  // Turn of the rays about the y axis in degrees; the rotozoom takes it as radians.
  float angle = 0.0f;
  float phaseSpeed = 0.01f;
  float uSpeed = 0.015f;
  // Kept for its setter; nothing moves vOffset.
  float vSpeed = 0.0f;
  float angleSpeed = 0.01f;
};
