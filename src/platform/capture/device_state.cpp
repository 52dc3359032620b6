/*
 * Maps one render-state write onto the state block, keeping the paired wrap entries in step so a
 * read through either name agrees.
 */
#include "platform/capture/device_state.h"

namespace platform::capture {

void ApplyRenderState(raster::DrawState& state, D3DRENDERSTATETYPE which, DWORD value) {
  // The value indexes the array below, so an out-of-range state is dropped here.
  if (which >= kRenderStateCount) return;
  DWORD* states = state.renderStates;
  auto setBit = [states](DWORD bit, bool on) {
    states[D3DRENDERSTATE_WRAP0] =
        on ? (states[D3DRENDERSTATE_WRAP0] | bit) : (states[D3DRENDERSTATE_WRAP0] & ~bit);
  };
  switch (which) {
    case D3DRENDERSTATE_TEXTUREMAPBLEND:
      raster::ApplyTextureMapBlend(state, value);
      break;
    case D3DRENDERSTATE_WRAPU:
      states[which] = value != 0 ? TRUE : FALSE;
      setBit(D3DWRAP_U, value != 0);
      break;
    case D3DRENDERSTATE_WRAPV:
      states[which] = value != 0 ? TRUE : FALSE;
      setBit(D3DWRAP_V, value != 0);
      break;
    case D3DRENDERSTATE_WRAP0:
      // Bits beyond U and V are discarded, and both single-axis entries are rewritten as plain
      // TRUE or FALSE.
      states[which] = value & (D3DWRAP_U | D3DWRAP_V);
      states[D3DRENDERSTATE_WRAPU] = (value & D3DWRAP_U) != 0 ? TRUE : FALSE;
      states[D3DRENDERSTATE_WRAPV] = (value & D3DWRAP_V) != 0 ? TRUE : FALSE;
      break;
    default:
      states[which] = value;
      break;
  }
}

}  // namespace platform::capture
