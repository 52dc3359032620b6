/*
 * Translates between the raster pixel formats and DDPIXELFORMAT records, in both directions,
 * through one table of layouts. Depth records are built and checked apart from it, as they have no
 * raster format. The small predicates and DisplayFormat decide which formats serve as textures,
 * render targets and display surfaces.
 */
#include "platform/d3d/pixel_formats.h"

namespace platform::d3d {
namespace {

struct Layout {
  raster::PixelFormat format;
  DWORD flags;
  DWORD bits;
  DWORD red, green, blue, alpha;
};

// X1R5G5B5 and A1R5G5B5 share their colour masks, so the alpha flag is what tells them apart.
constexpr Layout kLayouts[] = {
    {raster::PixelFormat::X1R5G5B5, DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0},
    {raster::PixelFormat::R5G6B5, DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0},
    {raster::PixelFormat::A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F,
     0x8000},
    {raster::PixelFormat::A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F,
     0xF000},
    {raster::PixelFormat::P8, DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0},
    {raster::PixelFormat::X8R8G8B8, DDPF_RGB, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
};

}  // namespace

int FormatBytes(raster::PixelFormat format) {
  switch (format) {
    case raster::PixelFormat::P8:
      return 1;
    case raster::PixelFormat::X8R8G8B8:
      return 4;
    default:
      return 2;
  }
}

bool IsTextureFormat(raster::PixelFormat format) { return format != raster::PixelFormat::X8R8G8B8; }

bool IsRenderTargetFormat(raster::PixelFormat format) {
  return format == raster::PixelFormat::R5G6B5 || format == raster::PixelFormat::X8R8G8B8;
}

DDPIXELFORMAT DescribeFormat(raster::PixelFormat format) {
  for (const Layout& layout : kLayouts) {
    if (layout.format == format) {
      return DDPIXELFORMAT{sizeof(DDPIXELFORMAT), layout.flags, 0,
                           layout.bits,           layout.red,   layout.green,
                           layout.blue,           layout.alpha};
    }
  }
  // A format without a row gives an all-zero record, whose size field is 0 too.
  return DDPIXELFORMAT{};
}

std::optional<raster::PixelFormat> FormatFromDescription(const DDPIXELFORMAT& description) {
  if ((description.flags & (DDPF_ZBUFFER | DDPF_STENCILBUFFER)) != 0) return std::nullopt;
  // Palettized records are settled by flag and bit count alone; their masks are not looked at.
  if ((description.flags & DDPF_PALETTEINDEXED8) != 0) {
    if (description.rgbBitCount == 8) return raster::PixelFormat::P8;
    return std::nullopt;
  }
  if ((description.flags & DDPF_RGB) == 0) return std::nullopt;
  const bool hasAlpha = (description.flags & DDPF_ALPHAPIXELS) != 0;
  for (const Layout& layout : kLayouts) {
    // Without this skip, an 8-bit RGB record with zero masks but no palette flag would match the
    // P8 row.
    if (layout.format == raster::PixelFormat::P8) continue;
    const bool layoutAlpha = (layout.flags & DDPF_ALPHAPIXELS) != 0;
    // The alpha mask counts only when the record claims alpha; otherwise whatever it holds is
    // ignored.
    if (layout.bits == description.rgbBitCount && layout.red == description.rBitMask &&
        layout.green == description.gBitMask && layout.blue == description.bBitMask &&
        layoutAlpha == hasAlpha && (!hasAlpha || layout.alpha == description.rgbAlphaBitMask)) {
      return layout.format;
    }
  }
  return std::nullopt;
}

DDPIXELFORMAT DescribeDepthFormat(DWORD bits) {
  DDPIXELFORMAT description{};
  description.size = sizeof(DDPIXELFORMAT);
  description.flags = DDPF_ZBUFFER;
  description.rgbBitCount = bits;
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 16 bits give 0xFFFF and
  // 24 give 0xFFFFFF.
  description.rBitMask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
  return description;
}

bool IsSupportedDepthFormat(const DDPIXELFORMAT& description) {
  // The flags must equal DDPF_ZBUFFER exactly, so a record that adds stencil is refused.
  return description.flags == DDPF_ZBUFFER &&
         (description.rgbBitCount == 16 || description.rgbBitCount == 24);
}

raster::PixelFormat DisplayFormat(uint32_t bitsPerPixel) {
  if (bitsPerPixel <= 8) return raster::PixelFormat::P8;
  if (bitsPerPixel <= 16) return raster::PixelFormat::R5G6B5;
  return raster::PixelFormat::X8R8G8B8;
}

}  // namespace platform::d3d
