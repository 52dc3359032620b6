// The OpenGL renderer's insides, shared by its files: the vertex the GPU reads, what it keeps on
// the GPU for each target and texture, and the renderer's state (what is bound, the caches of
// targets, textures and programs, the layer sort's scratch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/gl/program_source.h"
#include "platform/gl/renderer.h"
#include "platform/raster/raster.h"

namespace gl {

// One vertex as the GPU reads it: position with rhw, the two colours as bytes, both pairs.
struct GpuVertex {
  float x, y, z, q;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(GpuVertex) == 40);

struct Program {
  GLuint id = 0;
  GLint targetSize = -1;
  GLint size[kTextureStageCount] = {-1, -1};
  GLint scale[kTextureStageCount] = {-1, -1};
  GLint wrap[kTextureStageCount] = {-1, -1};
};

// A rectangle of pixels, x1 and y1 exclusive.
struct Box {
  int x0, y0, x1, y1;
};

struct GpuTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  GLuint copy = 0;  // a 16-bit target's colour as a blended draw found it, made when first needed
  int width = 0, height = 0;
  raster::PixelFormat format = raster::PixelFormat::X8R8G8B8;
};

struct GpuTexture {
  GLuint index = 0;    // the texels as stored: 16-bit words or 8-bit palette indices
  GLuint palette = 0;  // P8 only: its palette as a 256 x 1 lookup
  uint64_t version = 0;
  int width = 0, height = 0;
  raster::PixelFormat format = raster::PixelFormat::R5G6B5;
  std::vector<uint32_t> paletteCopy;
};

// Vertices this far outside the target are clipped on the CPU first: GL's own clipping of
// positions tens of millions of pixels out loses the precision the edges need.
constexpr double kGuardBand = 8192;

// Clips a triangle to the guard band around a width x height target and appends the pieces.
void ClipAndAppend(const GpuVertex* triangle, int width, int height, std::vector<GpuVertex>& out);

// Compiles one shader; 0 (with the log in error) when it does not compile.
GLuint Compile(GLenum kind, const std::string& source, std::string* error);

struct Renderer::Impl {
  Figures figures;
  GLuint vao = 0, vbo = 0;
  size_t vboBytes = 0;
  GLuint vertexShader = 0;
  std::unordered_map<std::string, Program> programs;
  std::unordered_map<const void*, GpuTarget> targets;
  std::unordered_map<const void*, GpuTexture> textures;
  GLuint formatTables[4] = {};
  std::vector<GpuVertex> scratch;
  // Shader-blended draws: the triangles sorted into layers, and the pixels that sort them.
  struct Layer {
    size_t first = 0, count = 0;  // in triangles
    Box bounds = {};
  };
  std::vector<Layer> layers;
  std::vector<int> triangleLayer;
  std::vector<GpuVertex> sorted;
  std::vector<uint64_t> pixelLayers;  // per target pixel: the draw's stamp, then its layer
  uint32_t layerStamp = 0;

  // What is bound now, so that only real changes are made and counted.
  static constexpr GLenum kUnset = ~GLenum{0};
  GLuint boundProgram = 0, boundFbo = 0;
  // Units 0 to 3 are the stages' texels and lookups; uploads go through a unit of their own, so
  // they never disturb what a draw bound.
  static constexpr int kUploadUnit = 2 * kTextureStageCount;
  static constexpr int kTargetUnit = kUploadUnit + 1;  // the copy a shader-blended draw reads
  GLuint boundUnits[kTargetUnit + 1] = {};
  int activeUnit = -1;
  int blendOn = -1;
  GLenum blendSource = kUnset, blendDest = kUnset;
  int depthOn = -1, depthWrite = -1;
  GLenum depthFunc = kUnset;

  // False once the context cannot be made current: the GL names then go with the context.
  bool contextUsable = true;
  // Whether z beyond 0..1 is clamped rather than clipped (GL_DEPTH_CLAMP).
  bool depthClamp = false;

  // Pixels on their way between a target's memory and the GPU where they change form (ES).
  std::vector<uint8_t> pixelScratch;
  std::vector<uint32_t> depthScratch;
  // ES reads depth back through an integer colour target that a pass copies its bits into.
  struct DepthBits {
    GLuint program = 0, vao = 0, texture = 0, fbo = 0;
    int width = 0, height = 0;
  };
  DepthBits depthBits;

  ~Impl();

  // GL unbinds a deleted texture from every unit; the record of what is bound follows it.
  void DeleteTextureName(GLuint name);
  void DeleteTarget(GpuTarget& t);
  void DeleteTexture(GpuTexture& t);

  void Change() { ++figures.stateChanges; }

  void BindFbo(GLuint fbo) {
    if (boundFbo == fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    boundFbo = fbo;
    Change();
  }

  void BindUnit(int unit, GLuint texture) {
    if (boundUnits[unit] == texture) return;
    ActivateUnit(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    boundUnits[unit] = texture;
    Change();
  }

  // Binds a texture to the upload unit and makes that unit the active one: glTex*Image and
  // glTexParameter act on the active unit, which a draw's bindings since may have moved even
  // when the texture is still bound here.
  void BindForUpload(GLuint texture) {
    BindUnit(kUploadUnit, texture);
    ActivateUnit(kUploadUnit);
  }

  void ActivateUnit(int unit) {
    if (activeUnit == unit) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    activeUnit = unit;
  }

  // A texture for texelFetch only: integer texels, no filtering, no mipmaps.
  GLuint NewIntegerTexture();

  GpuTarget* EnsureTarget(const void* key, const raster::Target& t);

  // The target's colour from memory into its texture (bound to the upload unit), and from its
  // framebuffer (bound) into memory; its depth into memory, false where it cannot be read.
  void SendColor(const raster::Target& t);
  void ReadColor(const raster::Target& t);
  bool ReadDepth(GpuTarget& target, const raster::Target& t);
  // Draws the target's depth bits into depthBits' texture, its framebuffer left bound (ES).
  bool DepthToBits(const GpuTarget& target);

  void Viewport(const GpuTarget& t) { glViewport(0, 0, t.width, t.height); }

  // Sorts the triangles of scratch into layers for a shader-blended draw: a triangle goes one
  // layer above the highest layer of the earlier triangles that cover any of its pixels (by the
  // rasterizer's own coverage, which GL's matches), so the triangles of one layer never share a
  // pixel and every triangle comes after those it overlaps, as if drawn one by one. A mesh's
  // neighbours share edges, not pixels, and stay in one layer. Triangles that cover no pixel are
  // dropped.
  void SortIntoLayers(int width, int height);

  // Copies a rectangle of a 16-bit target's colour (the bound framebuffer) into its copy, at the
  // same place, for a shader-blended draw to read.
  void CopyTarget(GpuTarget& t, int x0, int y0, int x1, int y1);

  void SetBlend(bool on, GLenum source, GLenum dest);

  void SetDepth(bool on, GLenum func, bool write);

  Program* ProgramFor(const ProgramKey& key);

  GLuint FormatTable(raster::PixelFormat format);

  // Sends a texture's texels (and a P8 texture's palette) when they are new or changed.
  GpuTexture& EnsureTexture(const raster::Texture& t, const TextureSource& source);

  // The triangles of the primitive as a list, each with its own three vertices, treated exactly as
  // the software device's set-up treats them: culled by screen winding, the wrap states applied
  // to the first coordinate pair, flat shading from the triangle's first vertex, one bad rhw
  // making all three 1.0.
  void Expand(const raster::Assembly& assembly, int width, int height, raster::Primitive type,
              const raster::Vertex* v, int vertexCount, const uint16_t* indices, int indexCount);
};

}  // namespace gl
