/*
 * Builds a device's starting state block and applies later changes to it, keeping entries that say
 * the same thing in step. Render states enter through ApplyRenderState, which passes the legacy
 * blend on to ApplyTextureMapBlend to be turned into stage 0 states; ApplyStageState writes the
 * stages directly. Both routes share stage 0, and legacyStageZero records which of them last set
 * its operations and arguments.
 */
#include "platform/d3d/draw_state.h"

namespace platform::d3d {

DrawState DefaultDrawState() {
  // The braces zero the whole block, so a state not named below starts at 0.
  DrawState s{};
  DWORD* rs = s.renderStates;
  rs[D3DRENDERSTATE_ZENABLE] = TRUE;
  rs[D3DRENDERSTATE_ZWRITEENABLE] = TRUE;
  rs[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
  rs[D3DRENDERSTATE_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRENDERSTATE_ALPHABLENDENABLE] = FALSE;
  rs[D3DRENDERSTATE_DITHERENABLE] = FALSE;
  rs[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
  rs[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
  rs[D3DRENDERSTATE_WRAPU] = FALSE;
  rs[D3DRENDERSTATE_WRAPV] = FALSE;
  rs[D3DRENDERSTATE_WRAP0] = 0;
  for (int stage = 0; stage < kTextureStageCount; ++stage) {
    DWORD* ts = s.stages[stage].values;
    // Stage 0 alone is active at the start; the others wait with DISABLE until a stage state turns
    // them on.
    ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    // At stage 0 no earlier stage has produced a colour, so Direct3D reads CURRENT there as the
    // diffuse colour, the argument ApplyTextureMapBlend names outright.
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(stage);
    ts[D3DTSS_ADDRESS] = D3DTADDRESS_WRAP;
    ts[D3DTSS_MINFILTER] = D3DTFN_POINT;
    ts[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    s.textures[stage] = nullptr;
  }
  s.legacyStageZero = true;
  return s;
}

// MODULATE's alpha depends on the bound texture (its own alpha when it has one, else the diffuse
// alpha); the stage states hold SELECTARG1 of the texture and the draw resolves the fallback.
void ApplyTextureMapBlend(DrawState& state, DWORD blendMode) {
  state.renderStates[D3DRENDERSTATE_TEXTUREMAPBLEND] = blendMode;
  DWORD* ts = state.stages[0].values;
  auto set = [ts](DWORD colorOp, DWORD alphaOp) {
    ts[D3DTSS_COLOROP] = colorOp;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
    ts[D3DTSS_ALPHAOP] = alphaOp;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_DIFFUSE;
  };
  switch (blendMode) {
    case D3DTBLEND_MODULATE:
      set(D3DTOP_MODULATE, D3DTOP_SELECTARG1);
      break;
    case D3DTBLEND_MODULATEALPHA:
      set(D3DTOP_MODULATE, D3DTOP_MODULATE);
      break;
    case D3DTBLEND_ADD:
      set(D3DTOP_ADD, D3DTOP_SELECTARG2);
      break;
    default:
      return;  // unknown modes leave the stage as it was (the device refuses them)
  }
  state.legacyStageZero = true;
}

void ApplyStageState(DrawState& state, DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD value) {
  if (stage >= kTextureStageCount || which >= kStageStateCount) return;
  state.stages[stage].values[which] = value;
  // The operations and arguments are numbered 1 to 6, ending at ALPHAARG2, so filters, addressing
  // and the coordinate index leave the flag alone. Writing the value already held still clears it.
  if (stage == 0 && which <= D3DTSS_ALPHAARG2) state.legacyStageZero = false;
}

void ApplyRenderState(DrawState& state, D3DRENDERSTATETYPE which, DWORD value) {
  if (which >= kRenderStateCount) return;
  DWORD* states = state.renderStates;
  // Changes one bit and keeps the other: with both set (3), turning WRAPU off leaves 2, so WRAPV
  // still holds.
  auto setBit = [states](DWORD bit, bool on) {
    states[D3DRENDERSTATE_WRAP0] =
        on ? (states[D3DRENDERSTATE_WRAP0] | bit) : (states[D3DRENDERSTATE_WRAP0] & ~bit);
  };
  switch (which) {
    case D3DRENDERSTATE_TEXTUREMAPBLEND:
      ApplyTextureMapBlend(state, value);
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
      // Bits other than U and V are dropped, so WRAP0 can't hold anything that the two flags below
      // don't show.
      states[which] = value & (D3DWRAP_U | D3DWRAP_V);
      states[D3DRENDERSTATE_WRAPU] = (value & D3DWRAP_U) != 0 ? TRUE : FALSE;
      states[D3DRENDERSTATE_WRAPV] = (value & D3DWRAP_V) != 0 ? TRUE : FALSE;
      break;
    default:
      states[which] = value;
      break;
  }
}

}  // namespace platform::d3d
