// Reading a frame trace: the text checked line by line into the buffers as the frame began, the
// textures, and every call in order, ready to be drawn by either device.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/capture/trace_limits.h"
#include "platform/capture/trace_replay.h"
#include "platform/raster/raster.h"

namespace platform::capture {

struct ReplayTexture {
  int width = 0;
  int height = 0;
  raster::PixelFormat format = raster::PixelFormat::R5G6B5;
  std::vector<uint8_t> pixels;
  std::array<uint32_t, kPaletteEntries> palette{};  // 0xAARRGGBB, opaque
  bool hasPalette = false;
  uint64_t version = 0;          // unique over the process: what the hardware device caches it by
  std::vector<uint32_t> texels;  // decoded once the texture is complete

  raster::Texture View() const {
    return raster::Texture{
        pixels.data(),  width * raster::BytesPerPixel(format),   width, height, format,
        palette.data(), texels.empty() ? nullptr : texels.data()};
  }
};

struct TraceClear {
  bool color = false;
  uint32_t argb = 0;
  bool depth = false;
  float z = 1.0f;
};

// The part of the front buffer's rectangle that lies on it, copied to the back buffer.
struct TraceCopyFront {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// A draw with the state and textures of its moment; the textures are entries of the trace's store
// (-1: none bound).
struct TraceDraw {
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  bool indexed = false;
  raster::DrawState state;
  std::array<int, kTextureStageCount> bound{-1, -1};
  std::vector<raster::Vertex> vertices;
  std::vector<uint16_t> indices;
};

using TraceCall = std::variant<TraceClear, TraceCopyFront, TraceDraw>;

// A trace as read, at the replay's size.
struct ParsedTrace {
  int width = 0, height = 0, bytes = 0, pitch = 0;
  raster::PixelFormat format = raster::PixelFormat::R5G6B5;
  std::vector<uint8_t> front, back;
  std::vector<float> depth;
  std::deque<ReplayTexture> textures;  // every texture record, in order; a draw names its entries
  std::vector<TraceCall> calls;
};

// Reads the whole trace; false with "line N: ..." in error at its first fault.
bool ParseTrace(std::string_view text, ReplaySize size, ParsedTrace& trace, std::string& error);

}  // namespace platform::capture
