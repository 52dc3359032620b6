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
#include "platform/d3d/draw_state.h"
#include "platform/raster/raster.h"

namespace platform::capture {

// A texture record: its pixels as the trace gives them (rows without padding) and, for P8, its
// palette as 0xAARRGGBB, opaque.
struct ReplayTexture {
  int width = 0;
  int height = 0;
  raster::PixelFormat format = raster::PixelFormat::R5G6B5;
  std::vector<uint8_t> pixels;
  std::array<uint32_t, kPaletteEntries> palette{};
  bool hasPalette = false;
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
  platform::d3d::DrawState state;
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

// Reads the whole trace at width x height (0 x 0: the trace's own size); false with "line N: ..."
// in error at its first fault.
bool ParseTrace(std::string_view text, int width, int height, ParsedTrace& trace,
                std::string& error);

}  // namespace platform::capture
