/*
 * Checks a state's value against what the device draws, with one switch for render states and one
 * for texture-stage states, and prints a line for a refused call. The checks keep no state and can
 * run in any order. The two reports share one mutex-guarded set of calls already printed, which
 * also limits how much is ever printed.
 */
#include "platform/d3d/state_values.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <tuple>

namespace platform::d3d {
namespace {

// Both ends count as inside. A caller relies on the constants between first and last being
// consecutive and all implemented.
bool InRange(DWORD value, DWORD first, DWORD last) { return value >= first && value <= last; }

const char* RenderStateName(DWORD which) {
  // Indexed by the state's number, so the order here has to follow the enum; a number past the end
  // gives "?".
  static const char* const kNames[kRenderStateCount] = {
      "ZENABLE",          "FILLMODE",        "SHADEMODE", "ZWRITEENABLE", "SRCBLEND",
      "DESTBLEND",        "TEXTUREMAPBLEND", "CULLMODE",  "ZFUNC",        "DITHERENABLE",
      "ALPHABLENDENABLE", "SPECULARENABLE",  "WRAPU",     "WRAPV",        "WRAP0"};
  return which < kRenderStateCount ? kNames[which] : "?";
}

const char* StageStateName(DWORD which) {
  static const char* const kNames[kStageStateCount] = {
      "COLOROP",   "COLORARG1",     "COLORARG2", "ALPHAOP",   "ALPHAARG1",
      "ALPHAARG2", "TEXCOORDINDEX", "ADDRESS",   "MINFILTER", "MAGFILTER"};
  return which < kStageStateCount ? kNames[which] : "?";
}

// Whether this call is refused for the first time.
bool FirstReport(int kind, DWORD stage, DWORD which, DWORD value) {
  static std::mutex mutex;
  static std::set<std::tuple<int, DWORD, DWORD, DWORD>> reported;
  std::lock_guard lock(mutex);
  // After 256 distinct calls even a new one returns false, which bounds both the set and the
  // output.
  if (reported.size() >= 256) return false;  // hostile callers get the error code alone
  // emplace reports false in second for a call already in the set.
  return reported.emplace(kind, stage, which, value).second;
}

}  // namespace

bool ImplementsRenderState(D3DRENDERSTATETYPE which, DWORD value) {
  switch (which) {
    case D3DRENDERSTATE_FILLMODE:
      return value == D3DFILL_SOLID;
    case D3DRENDERSTATE_SHADEMODE:
      return value == D3DSHADE_FLAT || value == D3DSHADE_GOURAUD;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND:
      return InRange(value, D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA);
    case D3DRENDERSTATE_TEXTUREMAPBLEND:
      return value == D3DTBLEND_MODULATE || value == D3DTBLEND_MODULATEALPHA ||
             value == D3DTBLEND_ADD;
    case D3DRENDERSTATE_CULLMODE:
      return InRange(value, D3DCULL_NONE, D3DCULL_CCW);
    case D3DRENDERSTATE_ZFUNC:
      return InRange(value, D3DCMP_NEVER, D3DCMP_ALWAYS);
    case D3DRENDERSTATE_WRAP0:
      // No wrap, U, V or both pass; one other bit set is enough to refuse the value.
      return (value & ~(D3DWRAP_U | D3DWRAP_V)) == 0;
    default:
      return which < kRenderStateCount;  // the on/off states
  }
}

bool ImplementsStageState(D3DTEXTURESTAGESTATETYPE which, DWORD value) {
  switch (which) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
      return InRange(value, D3DTOP_DISABLE, D3DTOP_ADD);
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
      // The diffuse colour, the current colour or the texture, with no modifier bits.
      return value == D3DTA_DIFFUSE || value == D3DTA_CURRENT || value == D3DTA_TEXTURE;
    case D3DTSS_TEXCOORDINDEX:
      // Only 0 and 1 pass, so an index combined with higher flag bits is refused as well.
      return value <= 1;
    case D3DTSS_ADDRESS:
      return value == D3DTADDRESS_WRAP || value == D3DTADDRESS_CLAMP;
    case D3DTSS_MINFILTER:
      return value == D3DTFN_POINT || value == D3DTFN_LINEAR;
    case D3DTSS_MAGFILTER:
      return value == D3DTFG_POINT || value == D3DTFG_LINEAR;
    default:
      return false;
  }
}

void ReportRefusedRenderState(D3DRENDERSTATETYPE which, DWORD value) {
  // Kind 0 marks render states and kind 1 stage states, so equal numbers from the two calls do not
  // silence each other.
  if (!FirstReport(0, 0, which, value)) return;
  std::fprintf(stderr,
               "zorvak: device: SetRenderState(D3DRENDERSTATE_%s, %lu) is not implemented; "
               "refused\n",
               RenderStateName(which), static_cast<unsigned long>(value));
}

void ReportRefusedStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD value) {
  if (!FirstReport(1, stage, which, value)) return;
  std::fprintf(stderr,
               "zorvak: device: SetTextureStageState(%lu, D3DTSS_%s, %lu) is not implemented; "
               "refused\n",
               static_cast<unsigned long>(stage), StageStateName(which),
               static_cast<unsigned long>(value));
}

}  // namespace platform::d3d
