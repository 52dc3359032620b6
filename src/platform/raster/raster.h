// The software rasterizer behind the device: draws pre-transformed triangles into a colour target
// and a depth buffer. It takes a draw already resolved into its own small state (span.h: the
// spans' context and routine key, and how set-up treats each triangle); the device's state block
// and its resolution live in the device (d3d/draw_state.h). Spans work on whole rows of pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster/stage_count.h"

namespace raster {

enum class PixelFormat : uint8_t {
  X1R5G5B5,
  R5G6B5,
  A1R5G5B5,
  A4R4G4B4,
  P8,
  X8R8G8B8,
};

int BytesPerPixel(PixelFormat format);

// A texture as the rasterizer samples it. For P8, palette points to 256 entries 0xAARRGGBB.
// texels, when given, holds the same picture decoded: width x height entries 0xAARRGGBB, row
// after row, as ExpandTexels makes them; the fast span routines read those.
struct Texture {
  const uint8_t* pixels;
  int pitch;  // bytes
  int width;
  int height;
  PixelFormat format;
  const uint32_t* palette;
  const uint32_t* texels = nullptr;
};

// Decodes a 16-bit or P8 texture into out (width x height entries), as the samplers read it.
void ExpandTexels(const Texture& texture, std::vector<uint32_t>& out);

// The widest span routines this processor runs: 8 (AVX2), 4 (SSE2) or 1 (scalar). Tests and
// benchmarks may ask for a narrower width; 0 goes back to the widest.
int SpanWidth();
void SetSpanWidth(int width);

// The render target (R5G6B5 or X8R8G8B8) and its depth buffer (one float per pixel, 0..1).
struct Target {
  uint8_t* color;
  int colorPitch;  // bytes
  int width;
  int height;
  PixelFormat format;
  float* depth;    // may be null: no depth buffer attached
  int depthPitch;  // floats
};

// The primitives the rasterizer assembles into triangles (primitive.h).
enum class Primitive : uint8_t { kTriangleList, kTriangleStrip, kTriangleFan };

// Which screen winding set-up drops: none, clockwise or counter-clockwise (y down).
enum class Cull : uint8_t { kNone, kClockwise, kCounterClockwise };

// How set-up treats each triangle of a draw: culling, flat shading from the leading vertex, and
// the shortest-way wrap of the first coordinate pair.
struct Assembly {
  Cull cull = Cull::kNone;
  bool flat = false;
  bool wrapU = false, wrapV = false;
};

// One vertex as both layouts carry it (the second pair is 0 for D3DFVF_TLVERTEX).
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  uint32_t specular;
  float u0, v0, u1, v1;
};

// Workers that draw, of the pool in use (workers.h): 0 asks for one per usable core, 1 draws on
// the calling thread. Draws may be queued and drawn later, band by band; the picture is the same
// for every count.
constexpr int kMaxThreads = 64;
void SetThreadCount(int count);
int ThreadCount();

// Draws whatever is queued. Before it returns no worker touches a target, a depth buffer or a
// texture named by a draw, so they may be read, written or freed.
void Finish();
// Hands whatever is queued to the workers and returns at once; what is queued later is drawn after
// it. Until Finish, the targets, depth buffers and textures named so far belong to the workers.
void Submit();

// Clears colour (color as 0xAARRGGBB) and/or depth within rect (x1, y1, x2, y2; x2, y2 exclusive).
void Clear(const Target& target, int x1, int y1, int x2, int y2, bool clearColor, uint32_t color,
           bool clearDepth, float z);

// Nearest-neighbour stretching copy between two surfaces of the same format.
void StretchCopy(uint8_t* dest, int destPitch, int destX1, int destY1, int destX2, int destY2,
                 const uint8_t* source, int sourcePitch, int srcX1, int srcY1, int srcX2, int srcY2,
                 int bytesPerPixel);

}  // namespace raster
