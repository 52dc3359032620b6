// The names a frame trace writes states, values and enumerations by: the names the demo's code
// uses, so that a trace reads the same as the code that made it and any renderer can replay it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/d3d/d3d_types.h"
#include "platform/raster/raster.h"

namespace platform::capture {

std::string_view RenderStateName(D3DRENDERSTATETYPE state);
std::optional<D3DRENDERSTATETYPE> RenderStateFromName(std::string_view name);
std::string_view StageStateName(D3DTEXTURESTAGESTATETYPE state);
std::optional<D3DTEXTURESTAGESTATETYPE> StageStateFromName(std::string_view name);

// A value by its enumeration name where the state takes one (D3DCULL_NONE, D3DTOP_ADD, ...), in
// decimal otherwise (booleans, bit masks, coordinate indices, values outside the enumeration).
std::string RenderStateValueText(D3DRENDERSTATETYPE state, DWORD value);
std::string StageStateValueText(D3DTEXTURESTAGESTATETYPE state, DWORD value);
// Reads either form back; nothing for a name the state does not take or a malformed number.
std::optional<DWORD> RenderStateValueFromText(D3DRENDERSTATETYPE state, std::string_view text);
std::optional<DWORD> StageStateValueFromText(D3DTEXTURESTAGESTATETYPE state, std::string_view text);

std::string_view PrimitiveName(D3DPRIMITIVETYPE type);  // empty for an unknown type
std::optional<D3DPRIMITIVETYPE> PrimitiveFromName(std::string_view name);

// "TLVERTEX" or "TEX2"; empty for another vertex format.
std::string_view VertexFormatName(DWORD vertexFormat);
std::optional<DWORD> VertexFormatFromName(std::string_view name);

// Texture formats as trace records name them; X8R8G8B8 is a target format only.
std::string_view TextureFormatName(raster::PixelFormat format);  // empty for X8R8G8B8
std::optional<raster::PixelFormat> TextureFormatFromName(std::string_view name);

}  // namespace platform::capture
