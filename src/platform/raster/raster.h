// The software rasterizer behind IDirect3DDevice3: draws pre-transformed triangles into a colour
// target and a depth buffer with the device's render and texture-stage states.
//
// The state of a draw is resolved once per call into a specialised span routine; spans work on
// whole rows of pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d/d3d_types.h"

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

struct StageState {
  DWORD values[kStageStateCount];
};

// The device's whole state block as the rasterizer sees it for one draw.
struct DrawState {
  DWORD renderStates[kRenderStateCount];
  StageState stages[kTextureStageCount];
  const Texture* textures[kTextureStageCount];  // null: no texture bound (reads as opaque white)
  // Stage 0's operations and arguments are the legacy texture-map blend's: it was set after their
  // last change (or nothing has changed them since the device was made). Only then does the legacy
  // MODULATE take the diffuse alpha for a texture without alpha.
  bool legacyStageZero;
};

// Device state after creation, before the demo sets anything.
DrawState DefaultDrawState();

// The legacy texture-map blend sets stage 0's states; the device calls this when it changes.
void ApplyTextureMapBlend(DrawState& state, DWORD blendMode);
// Sets one texture-stage state as the device does: a change to stage 0's operations or arguments
// ends the legacy blend's hold on it. Out-of-range stages and states are ignored.
void ApplyStageState(DrawState& state, DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD value);

// Sets one render state as the device does: the legacy blend rewrites stage 0, and WRAPU/WRAPV are
// the two bits of WRAP0 under other names, each kept in step with the other. Out-of-range states
// are ignored.
void ApplyRenderState(DrawState& state, D3DRENDERSTATETYPE which, DWORD value);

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

// Draws a list, strip or fan. indices may be null (vertices in order); count is the number of
// vertices (or indices) that make up the primitive.
void Draw(const Target& target, const DrawState& state, D3DPRIMITIVETYPE type,
          const Vertex* vertices, int vertexCount, const uint16_t* indices, int indexCount);

// Clears colour (color as 0xAARRGGBB) and/or depth within rect (x1, y1, x2, y2; x2, y2 exclusive).
void Clear(const Target& target, int x1, int y1, int x2, int y2, bool clearColor, uint32_t color,
           bool clearDepth, float z);

// Nearest-neighbour stretching copy between two surfaces of the same format.
void StretchCopy(uint8_t* dest, int destPitch, int destX1, int destY1, int destX2, int destY2,
                 const uint8_t* source, int sourcePitch, int srcX1, int srcY1, int srcX2, int srcY2,
                 int bytesPerPixel);

}  // namespace raster
