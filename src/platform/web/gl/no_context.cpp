// The browser build draws with the software device only: no OpenGL 3.3 context can be had in a
// page, so the hardware device is not offered (the display says so, and --device hardware ends
// with the native message). Renderer::Create makes none, so the drawing calls below are never
// reached; they end the program should a future caller reach them anyway.
#include <cstdio>
#include <cstdlib>

#include "platform/gl/context.h"
#include "platform/gl/renderer.h"

namespace gl {
namespace {

constexpr const char* kWhy = "the browser build has no OpenGL 3.3 context";

[[noreturn]] void NoRenderer() {
  std::fprintf(stderr, "zorvak: the hardware device is not part of the browser build\n");
  std::abort();
}

}  // namespace

bool EnsureContext(std::string* error) {
  if (error != nullptr) *error = kWhy;
  return false;
}

bool UseContext() { return false; }
void ReleaseContext() {}
void SetOtherContextRelease(void (*)()) {}
std::string RendererName() { return {}; }
// The page has no renderer to name; the answer for a name is the native one.
bool IsSoftwareRenderer(const std::string& rendererName) {
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "SwiftShader"}) {
    if (rendererName.find(cpu) != std::string::npos) return true;
  }
  return false;
}

struct Renderer::Impl {};

std::unique_ptr<Renderer> Renderer::Create(std::string* error) {
  if (error != nullptr) *error = kWhy;
  return nullptr;
}

Renderer::~Renderer() = default;
void Renderer::Upload(const void*, const raster::Target&, bool, bool) { NoRenderer(); }
void Renderer::Download(const void*, const raster::Target&, bool, bool) { NoRenderer(); }
void Renderer::Draw(const void*, const raster::Target&, const raster::DrawSpec&,
                    const TextureSource[kTextureStageCount], raster::Primitive,
                    const raster::Vertex*, int, const uint16_t*, int) {
  NoRenderer();
}
void Renderer::Clear(const void*, const raster::Target&, int, int, int, int, bool, uint32_t, bool,
                     float) {
  NoRenderer();
}
void Renderer::Forget(const void*) { NoRenderer(); }
Figures& Renderer::GetFigures() { NoRenderer(); }

}  // namespace gl
