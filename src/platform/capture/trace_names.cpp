/*
 * Pairs the numbers of render states, stage states, their values and the primitive types with the
 * spelling of their own identifiers, by a linear search through constant tables. For a state's
 * value, the state picks the table first and the same choice serves writing and reading, so text
 * written for a state reads back as the same number. A value missing from its table travels in
 * decimal. Vertex and texture formats have short names of their own, kept in code instead of
 * tables.
 */
#include "platform/capture/trace_names.h"

#include <charconv>
#include <span>

namespace platform::capture {
namespace {

// The name views a string literal, so the views handed out stay valid for the whole run.
struct Named {
  DWORD value;
  std::string_view name;
};

// The # operator takes the argument as it is spelled, before macro expansion, so a constant that
// is itself a macro still yields its name and not its number. The cast lets constants of different
// enumerations share one table type.
#define NAMED(x) \
  Named { static_cast<DWORD>(x), #x }

constexpr Named kRenderStates[] = {
    NAMED(D3DRENDERSTATE_ZENABLE),
    NAMED(D3DRENDERSTATE_FILLMODE),
    NAMED(D3DRENDERSTATE_SHADEMODE),
    NAMED(D3DRENDERSTATE_ZWRITEENABLE),
    NAMED(D3DRENDERSTATE_SRCBLEND),
    NAMED(D3DRENDERSTATE_DESTBLEND),
    NAMED(D3DRENDERSTATE_TEXTUREMAPBLEND),
    NAMED(D3DRENDERSTATE_CULLMODE),
    NAMED(D3DRENDERSTATE_ZFUNC),
    NAMED(D3DRENDERSTATE_DITHERENABLE),
    NAMED(D3DRENDERSTATE_ALPHABLENDENABLE),
    NAMED(D3DRENDERSTATE_SPECULARENABLE),
    NAMED(D3DRENDERSTATE_WRAPU),
    NAMED(D3DRENDERSTATE_WRAPV),
    NAMED(D3DRENDERSTATE_WRAP0),
};
// Stops the build when this table and the count declared elsewhere drift apart. It compares only
// the number of entries, not which states they are.
static_assert(std::size(kRenderStates) == kRenderStateCount);

constexpr Named kStageStates[] = {
    NAMED(D3DTSS_COLOROP),       NAMED(D3DTSS_COLORARG1), NAMED(D3DTSS_COLORARG2),
    NAMED(D3DTSS_ALPHAOP),       NAMED(D3DTSS_ALPHAARG1), NAMED(D3DTSS_ALPHAARG2),
    NAMED(D3DTSS_TEXCOORDINDEX), NAMED(D3DTSS_ADDRESS),   NAMED(D3DTSS_MINFILTER),
    NAMED(D3DTSS_MAGFILTER),
};
static_assert(std::size(kStageStates) == kStageStateCount);

constexpr Named kFillModes[] = {NAMED(D3DFILL_POINT), NAMED(D3DFILL_WIREFRAME),
                                NAMED(D3DFILL_SOLID)};
constexpr Named kShadeModes[] = {NAMED(D3DSHADE_FLAT), NAMED(D3DSHADE_GOURAUD)};
constexpr Named kCullModes[] = {NAMED(D3DCULL_NONE), NAMED(D3DCULL_CW), NAMED(D3DCULL_CCW)};
constexpr Named kCompares[] = {NAMED(D3DCMP_NEVER),        NAMED(D3DCMP_LESS),
                               NAMED(D3DCMP_EQUAL),        NAMED(D3DCMP_LESSEQUAL),
                               NAMED(D3DCMP_GREATER),      NAMED(D3DCMP_NOTEQUAL),
                               NAMED(D3DCMP_GREATEREQUAL), NAMED(D3DCMP_ALWAYS)};
constexpr Named kBlends[] = {NAMED(D3DBLEND_ZERO),     NAMED(D3DBLEND_ONE),
                             NAMED(D3DBLEND_SRCCOLOR), NAMED(D3DBLEND_INVSRCCOLOR),
                             NAMED(D3DBLEND_SRCALPHA), NAMED(D3DBLEND_INVSRCALPHA)};
// A blend mode left out of this list can still be carried, as its decimal number.
constexpr Named kTextureBlends[] = {NAMED(D3DTBLEND_MODULATE), NAMED(D3DTBLEND_MODULATEALPHA),
                                    NAMED(D3DTBLEND_ADD)};
constexpr Named kTextureOps[] = {NAMED(D3DTOP_DISABLE),    NAMED(D3DTOP_SELECTARG1),
                                 NAMED(D3DTOP_SELECTARG2), NAMED(D3DTOP_MODULATE),
                                 NAMED(D3DTOP_MODULATE2X), NAMED(D3DTOP_ADD)};
// Entries match on the whole value, so an argument combined with modifier bits is not found here
// and is written in decimal.
constexpr Named kTextureArgs[] = {NAMED(D3DTA_DIFFUSE), NAMED(D3DTA_CURRENT), NAMED(D3DTA_TEXTURE)};
constexpr Named kAddresses[] = {NAMED(D3DTADDRESS_WRAP), NAMED(D3DTADDRESS_CLAMP)};
// The two filter states use separate enumerations with their own prefixes, so a D3DTFG_ name is
// refused for the minifying filter and a D3DTFN_ name for the magnifying one.
constexpr Named kMinFilters[] = {NAMED(D3DTFN_POINT), NAMED(D3DTFN_LINEAR)};
constexpr Named kMagFilters[] = {NAMED(D3DTFG_POINT), NAMED(D3DTFG_LINEAR)};
constexpr Named kPrimitives[] = {NAMED(D3DPT_TRIANGLELIST), NAMED(D3DPT_TRIANGLESTRIP),
                                 NAMED(D3DPT_TRIANGLEFAN)};

#undef NAMED

// An empty view means that the value has no name; an empty table therefore names nothing.
std::string_view NameOf(std::span<const Named> table, DWORD value) {
  for (const Named& entry : table) {
    if (entry.value == value) return entry.name;
  }
  return {};
}

// The match is exact, with case.
std::optional<DWORD> ValueOf(std::span<const Named> table, std::string_view name) {
  for (const Named& entry : table) {
    if (entry.name == name) return entry.value;
  }
  return std::nullopt;
}

std::span<const Named> RenderStateValues(D3DRENDERSTATETYPE state) {
  switch (state) {
    case D3DRENDERSTATE_FILLMODE:
      return kFillModes;
    case D3DRENDERSTATE_SHADEMODE:
      return kShadeModes;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND:
      return kBlends;
    case D3DRENDERSTATE_TEXTUREMAPBLEND:
      return kTextureBlends;
    case D3DRENDERSTATE_CULLMODE:
      return kCullModes;
    case D3DRENDERSTATE_ZFUNC:
      return kCompares;
    // With no table, ValueText falls back to decimal and ValueFromText accepts digits only. This
    // suits switches such as D3DRENDERSTATE_ZENABLE, where 1 is written as "1".
    default:
      return {};
  }
}

std::span<const Named> StageStateValues(D3DTEXTURESTAGESTATETYPE state) {
  switch (state) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
      return kTextureOps;
    case D3DTSS_COLORARG1:
    case D3DTSS_COLORARG2:
    case D3DTSS_ALPHAARG1:
    case D3DTSS_ALPHAARG2:
      return kTextureArgs;
    case D3DTSS_ADDRESS:
      return kAddresses;
    case D3DTSS_MINFILTER:
      return kMinFilters;
    case D3DTSS_MAGFILTER:
      return kMagFilters;
    default:
      return {};
  }
}

// For D3DRENDERSTATE_CULLMODE the value 1 becomes "D3DCULL_NONE"; a value of 9 has no entry and
// becomes "9".
std::string ValueText(std::span<const Named> table, DWORD value) {
  const std::string_view name = NameOf(table, value);
  return name.empty() ? std::to_string(value) : std::string(name);
}

std::optional<DWORD> ValueFromText(std::span<const Named> table, std::string_view text) {
  if (text.empty()) return std::nullopt;
  // An identifier cannot start with a digit, so the first character settles which form this is. A
  // signed number such as "-1" goes to the name search and finds nothing.
  if (text[0] >= '0' && text[0] <= '9') {
    DWORD value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text and fit a DWORD: "12x" stops early and a larger number
    // reports an error. It is not checked against the table, since values outside the enumeration
    // are written this way.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }
  return ValueOf(table, text);
}

}  // namespace

std::string_view RenderStateName(D3DRENDERSTATETYPE state) { return NameOf(kRenderStates, state); }

std::optional<D3DRENDERSTATETYPE> RenderStateFromName(std::string_view name) {
  const auto value = ValueOf(kRenderStates, name);
  if (!value) return std::nullopt;
  // The number comes from the table, so the cast always yields one of the listed states.
  return static_cast<D3DRENDERSTATETYPE>(*value);
}

std::string_view StageStateName(D3DTEXTURESTAGESTATETYPE state) {
  return NameOf(kStageStates, state);
}

std::optional<D3DTEXTURESTAGESTATETYPE> StageStateFromName(std::string_view name) {
  const auto value = ValueOf(kStageStates, name);
  if (!value) return std::nullopt;
  return static_cast<D3DTEXTURESTAGESTATETYPE>(*value);
}

std::string RenderStateValueText(D3DRENDERSTATETYPE state, DWORD value) {
  return ValueText(RenderStateValues(state), value);
}

std::string StageStateValueText(D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  return ValueText(StageStateValues(state), value);
}

std::optional<DWORD> RenderStateValueFromText(D3DRENDERSTATETYPE state, std::string_view text) {
  return ValueFromText(RenderStateValues(state), text);
}

std::optional<DWORD> StageStateValueFromText(D3DTEXTURESTAGESTATETYPE state,
                                             std::string_view text) {
  return ValueFromText(StageStateValues(state), text);
}

std::string_view PrimitiveName(D3DPRIMITIVETYPE type) { return NameOf(kPrimitives, type); }

std::optional<D3DPRIMITIVETYPE> PrimitiveFromName(std::string_view name) {
  const auto value = ValueOf(kPrimitives, name);
  if (!value) return std::nullopt;
  return static_cast<D3DPRIMITIVETYPE>(*value);
}

std::string_view VertexFormatName(DWORD vertexFormat) {
  // Compared as a whole value, not flag by flag: any other combination of vertex format bits gets
  // no name.
  if (vertexFormat == D3DFVF_TLVERTEX) return "TLVERTEX";
  if (vertexFormat == D3DFVF_TLVERTEX2) return "TEX2";
  return {};
}

// Must accept the same names as VertexFormatName gives, or a written draw could not be read back.
std::optional<DWORD> VertexFormatFromName(std::string_view name) {
  if (name == "TLVERTEX") return D3DFVF_TLVERTEX;
  if (name == "TEX2") return D3DFVF_TLVERTEX2;
  return std::nullopt;
}

std::string_view TextureFormatName(raster::PixelFormat format) {
  switch (format) {
    case raster::PixelFormat::X1R5G5B5:
      return "X1R5G5B5";
    case raster::PixelFormat::R5G6B5:
      return "R5G6B5";
    case raster::PixelFormat::A1R5G5B5:
      return "A1R5G5B5";
    case raster::PixelFormat::A4R4G4B4:
      return "A4R4G4B4";
    case raster::PixelFormat::P8:
      return "P8";
    default:
      return {};
  }
}

std::optional<raster::PixelFormat> TextureFormatFromName(std::string_view name) {
  // Searches by way of TextureFormatName, so each spelling stands in one place. A new format needs
  // both a case there and an entry here; an entry without a case would have an empty name and
  // match empty text.
  for (raster::PixelFormat format :
       {raster::PixelFormat::X1R5G5B5, raster::PixelFormat::R5G6B5, raster::PixelFormat::A1R5G5B5,
        raster::PixelFormat::A4R4G4B4, raster::PixelFormat::P8}) {
    if (TextureFormatName(format) == name) return format;
  }
  return std::nullopt;
}

}  // namespace platform::capture
