// The one place that knows the backends: their kinds, the --device choice that asks for each, how
// each is made, and which one a device draws with.
#include <cstdio>

#include "platform/d3d/backend.h"
#include "platform/d3d/hardware_draw.h"
#include "platform/d3d/software_draw.h"
#include "platform/gl/context.h"
#include "platform/options.h"

namespace platform::d3d {
namespace {

struct BackendEntry {
  BackendKind kind;
  DeviceChoice choice;  // the --device choice that asks for it
  std::unique_ptr<Backend> (*make)(std::string* error);
};

constexpr BackendEntry kBackends[] = {
    {BackendKind::kSoftware, DeviceChoice::kSoftware,
     [](std::string*) -> std::unique_ptr<Backend> { return std::make_unique<SoftwareDraw>(); }},
    {BackendKind::kOpenGl, DeviceChoice::kHardware,
     [](std::string* error) -> std::unique_ptr<Backend> { return HardwareDraw::Create(error); }},
};

const BackendEntry* Asked(DeviceChoice choice) {
  for (const BackendEntry& entry : kBackends) {
    if (entry.choice == choice) return &entry;
  }
  return nullptr;
}

bool OpenGlForHardwareKind() {
  static const bool uses = [] {
    const Options& options = GetOptions();
    const BackendEntry* asked = Asked(options.device);
    if (asked != nullptr && asked->kind == BackendKind::kSoftware) return false;
    const bool askedOpenGl = asked != nullptr && asked->kind == BackendKind::kOpenGl;
    if (!askedOpenGl && (options.headless || !options.recordPath.empty())) return false;
#if defined(__SANITIZE_THREAD__)
    // Mesa's driver threads synchronise in ways ThreadSanitizer cannot see, so in such a build
    // only an explicit --device hardware draws through OpenGL.
    if (!askedOpenGl) return false;
#endif
    std::string error;
    if (gl::EnsureContext(&error)) {
      // Unless asked for by name, an OpenGL drawn on the CPU gives way to the software device,
      // which draws the same pictures several times faster there.
      return askedOpenGl || !gl::IsSoftwareRenderer(gl::RendererName());
    }
    std::fprintf(stderr, "zorvak: no OpenGL 3.3 context (%s); drawing with the software device\n",
                 error.c_str());
    return false;
  }();
  return uses;
}

}  // namespace

std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string* error) {
  for (const BackendEntry& entry : kBackends) {
    if (entry.kind == kind) return entry.make(error);
  }
  return nullptr;
}

BackendKind BackendKindFor(bool hardwareKind) {
  return hardwareKind && OpenGlForHardwareKind() ? BackendKind::kOpenGl : BackendKind::kSoftware;
}

}  // namespace platform::d3d
