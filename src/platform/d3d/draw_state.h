// The device's state block as a draw sees it (render states, the texture stages' states, the
// bound textures) and its resolution into the rasterizer's own small state (raster/span.h), which
// both backends draw from.
#pragma once

#include "platform/d3d/d3d_types.h"
#include "platform/raster/raster.h"
#include "platform/raster/span.h"

namespace platform::d3d {

struct StageState {
  DWORD values[kStageStateCount];
};

// The device's whole state block as the rasterizer sees it for one draw.
struct DrawState {
  DWORD renderStates[kRenderStateCount];
  StageState stages[kTextureStageCount];
  const raster::Texture*
      textures[kTextureStageCount];  // null: no texture bound (reads as opaque white)
  // Stage 0's operations and arguments are the legacy texture-map blend's: it was set after their
  // last change (or nothing has changed them since the device was made). Only then does the legacy
  // MODULATE take the diffuse alpha for a texture without alpha.
  bool legacyStageZero;
};

// Device state after creation, before the demo sets anything.
DrawState DefaultDrawState();

// The legacy texture-map blend sets stage 0's states; the device calls this when it changes.
void ApplyTextureMapBlend(DrawState& state, DWORD blendMode);
// Sets one texture-stage state as the device does: a change to stage 0's operations or arguments
// ends the legacy blend's hold on it. Out-of-range stages and states are ignored.
void ApplyStageState(DrawState& state, DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD value);

// Sets one render state as the device does: the legacy blend rewrites stage 0, and WRAPU/WRAPV are
// the two bits of WRAP0 under other names, each kept in step with the other. Out-of-range states
// are ignored.
void ApplyRenderState(DrawState& state, D3DRENDERSTATETYPE which, DWORD value);

// Resolves a draw's state for target; false when nothing can be drawn (no usable target).
bool ResolveDraw(const raster::Target& target, const DrawState& state, raster::DrawSpec& spec);

// The rasterizer's name for a primitive type the device accepts.
raster::Primitive PrimitiveOf(D3DPRIMITIVETYPE type);

}  // namespace platform::d3d
