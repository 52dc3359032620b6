// The pixel formats our surfaces come in, and their DDPIXELFORMAT records.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/d3d/d3d_types.h"
#include "platform/raster/raster.h"

namespace platform::d3d {

// The texture formats the device offers, in the order it lists them.
inline constexpr std::array<raster::PixelFormat, 5> kTextureFormats = {
    raster::PixelFormat::X1R5G5B5, raster::PixelFormat::R5G6B5, raster::PixelFormat::A1R5G5B5,
    raster::PixelFormat::A4R4G4B4, raster::PixelFormat::P8};

// The depth formats both device kinds offer, in the order they list them.
inline constexpr std::array<DWORD, 2> kDepthBitCounts = {24, 16};

int FormatBytes(raster::PixelFormat format);
bool IsTextureFormat(raster::PixelFormat format);
bool IsRenderTargetFormat(raster::PixelFormat format);

DDPIXELFORMAT DescribeFormat(raster::PixelFormat format);
// The colour format a record describes; nothing for depth records and unknown layouts.
std::optional<raster::PixelFormat> FormatFromDescription(const DDPIXELFORMAT& description);

DDPIXELFORMAT DescribeDepthFormat(DWORD bits);
// A pure depth record of 16 or 24 bits.
bool IsSupportedDepthFormat(const DDPIXELFORMAT& description);

// The format of a display surface at this depth: palettized at 8 bits or fewer, 5-6-5 up to 16,
// X8R8G8B8 above (24-bit displays count as 32).
raster::PixelFormat DisplayFormat(uint32_t bitsPerPixel);

}  // namespace platform::d3d
