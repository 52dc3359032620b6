// Effect 8: full-screen texture deformations in the manner of the classic grid plane effects. The
// deformation caster maps a 32 x 32 grid of screen points onto the picture through one of its
// surfaces; music commands 200 to 207 choose among eight presets, some of which blend a second
// picture over the first, sampled three steps ahead.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/deform/deform_caster.h"
#include "platform/d3d/d3d_types.h"
#include "render/renderer.h"
#include "sequencing/effect.h"

class DeformEffect : public Effect {
 public:
  static constexpr int kStripArraySize = 2048;
  // 31 rows of 32 columns, two vertices per column, all in one strip.
  static constexpr int kStripVertexCount =
      (TunnelCaster::kGridSize - 1) * TunnelCaster::kGridSize * 2;
  static constexpr int kFirstPreset = 200;
  static constexpr int kLastPreset = 207;
  // Milliseconds to steps of 30 ms.
  static constexpr float kStepsPerMs = 0.033333335f;
  // How far ahead the second layer samples the moving surface, in steps.
  static constexpr float kLayerLead = 3.0f;

  // The caster is the run's (shell/effect_resources.h).
  explicit DeformEffect(DeformCaster& caster);

  void Init() override;
  void Render() override;
  void Tick() override {}
  int OnCommand(int command) override;
  // The surfaces are drawn as their pictures: the specular state another effect left on would add
  // a red wash that saturates the whole screen.
  void Activate() override;

  // One frame after the clock has been read: step counts 30 ms steps since the previous frame.
  void RenderFrame(float step);
  // Applies the pending preset, if one of 200 to 207 waits; anything else stays pending.
  void ApplyPendingPreset();
  // The spring's step; it feeds the caster's twist.
  void StepSpring();
  // Fills the strip array from the caster's samples.
  void BuildStrip();
  const D3DTLVERTEX* Strip() const { return strip.get(); }

  DeformCaster& caster;
  uint32_t layerTexture = kNoTexture;
  uint32_t baseTexture = kNoTexture;
  uint32_t lastTick = 0;
  int pendingCommand = kFirstPreset;
  // Nothing here moves the target, so the spring stays at rest unless a test pulls it.
  float springPos = 0.0f;
  float springVel = 0.0f;
  float springTarget = 0.0f;
  float springStiffness = 0.008f;
  float springDamping = 0.95f;
  float screenW = 640.0f;
  float screenH = 480.0f;
  int layer = 0;
  // Copies of the picture per unit of the surface's texture coordinates, set by the presets.
  float textureRepeat = 1.0f;

 private:
  void DrawStrip(uint32_t texture);

  // Allocated once for the run and reused by both layers.
  std::unique_ptr<D3DTLVERTEX[]> strip;
};
