// Memory-to-memory drawing through OpenGL, for the tests and the trace comparison.
#include <cstring>

#include "platform/gl/renderer.h"

namespace gl {
namespace {

Renderer* Shared() {
  static std::unique_ptr<Renderer> renderer = Renderer::Create(nullptr);
  return renderer.get();
}

// FNV-1a over the texels row by row and the palette: a texture's version is its content, since
// a test's textures come and go at reused addresses.
uint64_t ContentVersion(const raster::Texture& t) {
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  };
  const size_t rowBytes = static_cast<size_t>(t.width) * raster::BytesPerPixel(t.format);
  for (int y = 0; y < t.height; ++y) mix(t.pixels + static_cast<ptrdiff_t>(y) * t.pitch, rowBytes);
  if (t.palette != nullptr) mix(reinterpret_cast<const uint8_t*>(t.palette), 256 * 4);
  return h;
}

}  // namespace

bool DrawThrough(const raster::Target& target, const raster::DrawSpec& spec, raster::Primitive type,
                 const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                 int indexCount) {
  Renderer* renderer = Shared();
  if (renderer == nullptr) return false;
  raster::Finish();  // what the rasterizer has queued on this memory lands first
  TextureSource sources[kTextureStageCount];
  for (int s = 0; s < kTextureStageCount; ++s) {
    const raster::Texture* t = spec.textures[s];
    if (t != nullptr && t->pixels != nullptr && t->width > 0 && t->height > 0) {
      sources[s] = {t->pixels, ContentVersion(*t)};
    }
  }
  renderer->Upload(target.color, target, true, true);
  renderer->Draw(target.color, target, spec, sources, type, vertices, vertexCount, indices,
                 indexCount);
  renderer->Download(target.color, target, true, true);
  return true;
}

bool ClearThrough(const raster::Target& target, int x1, int y1, int x2, int y2, bool clearColor,
                  uint32_t color, bool clearDepth, float z) {
  Renderer* renderer = Shared();
  if (renderer == nullptr) return false;
  raster::Finish();
  renderer->Upload(target.color, target, true, true);
  renderer->Clear(target.color, target, x1, y1, x2, y2, clearColor, color, clearDepth, z);
  renderer->Download(target.color, target, true, true);
  return true;
}

}  // namespace gl
