// The OpenGL renderer behind the hardware device: draws the device's pre-transformed triangles
// with the same rules and results as the software rasterizer, through OpenGL 3.3 core.
//
// Each target (a back buffer, keyed by the caller) lives on the GPU as a framebuffer object of its
// size: a colour texture in its own format (5-6-5 or 8-8-8-8) and a 32-bit float depth texture.
// Screen row y is framebuffer row y, which makes GL's top-left rule fall on the same pixels as the
// software device's in y-down screen space; a picture shown from it is shown flipped. The caller
// decides when the GPU copy and the memory copy are brought into step (Upload, Download).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/raster/raster.h"
#include "platform/raster/span.h"

namespace gl {

// What the renderer did, counted since it was made (or since the caller last reset them).
struct Figures {
  uint64_t drawCalls = 0;      // glDraw* calls
  uint64_t stateChanges = 0;   // program, texture, blend, depth and target changes actually made
  uint64_t bytesUploaded = 0;  // vertices, texels and target pixels sent to the GPU
  uint64_t targetBytesUploaded = 0;  // of those, a target's pixels (colour or depth)
  uint64_t bytesRead = 0;            // target pixels read back
};

// A bound texture and a version that changes whenever its pixels (or palette) do; textures are
// sent to the GPU when first drawn with and again when their version moves.
struct TextureSource {
  const void* key = nullptr;
  uint64_t version = 0;
};

class Renderer {
 public:
  // Null when no OpenGL 3.3 core context can be had; error says why.
  static std::unique_ptr<Renderer> Create(std::string* error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Copies the target's memory (its colour, and its depth when it has a depth buffer) to the GPU.
  void Upload(const void* key, const raster::Target& target, bool color, bool depth);
  // Reads the GPU copy back into the target's memory.
  void Download(const void* key, const raster::Target& target, bool color, bool depth);
  // Draws as raster::Draw does into the GPU copy of the target; spec is the draw resolved as the
  // software device resolves it (its target's memory is not touched).
  void Draw(const void* key, const raster::Target& target, const raster::DrawSpec& spec,
            const TextureSource sources[kTextureStageCount], raster::Primitive type,
            const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
            int indexCount);
  // Clears as raster::Clear does, in the GPU copy.
  void Clear(const void* key, const raster::Target& target, int x1, int y1, int x2, int y2,
             bool clearColor, uint32_t color, bool clearDepth, float z);
  // Drops the GPU copy of a target or texture.
  void Forget(const void* key);

  // The GL names of a target's GPU copy (made if it has none), for drawing it elsewhere: its colour
  // texture and the framebuffer that draws into it. Zero names when it cannot be made.
  struct TargetNames {
    unsigned colorTexture = 0, framebuffer = 0;
  };
  TargetNames NamesOf(const void* key, const raster::Target& target);
  // Two targets of one size and format trade their colour (a flip chain's front and back); each
  // keeps its own depth. False when either cannot be made or they differ.
  bool SwapColor(const void* keyA, const raster::Target& a, const void* keyB,
                 const raster::Target& b);
  // Someone else changed GL's bindings and switches: the next call makes each one again.
  void ForgetBindings();

  Figures& GetFigures();

  struct Impl;

 private:
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl;
};

// One draw straight from memory to memory through OpenGL (upload, draw, read back): what the
// device's tests and the trace comparison use to hold both devices to the same table. Textures are
// identified by their pixels and content. False when no context can be had.
bool DrawThrough(const raster::Target& target, const raster::DrawSpec& spec, raster::Primitive type,
                 const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                 int indexCount);
bool ClearThrough(const raster::Target& target, int x1, int y1, int x2, int y2, bool clearColor,
                  uint32_t color, bool clearDepth, float z);

}  // namespace gl
