// The one place that knows the backends: their kinds, the --device choice that asks for each, how
// each is made, and which one a device draws with.
#include <cstdio>
#include <optional>

#include "platform/d3d/backend.h"
#include "platform/d3d/display.h"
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

bool OpenGlForHardwareKind(HWND window) {
  static std::optional<bool> decided;
  if (decided.has_value()) return *decided;
  decided = [window] {
    const Options& options = GetOptions();
    const BackendEntry* asked = Asked(options.device);
    if (asked != nullptr && asked->kind == BackendKind::kSoftware) return false;
    const bool askedOpenGl = asked != nullptr && asked->kind == BackendKind::kOpenGl;
    const bool offscreen = options.headless || !options.recordPath.empty();
    if (!askedOpenGl && offscreen) return false;
#if defined(__SANITIZE_THREAD__)
    // Mesa's driver threads synchronise in ways ThreadSanitizer cannot see, so in such a build
    // only an explicit --device hardware draws through OpenGL.
    if (!askedOpenGl) return false;
#endif
    std::string error;
    if (!offscreen) {
      if (display::GetDisplay().MakeDrawingContext(window, &error)) {
        // Unless asked for by name, an OpenGL drawn on the CPU gives way to the software device,
        // which draws the same pictures several times faster there; the window is SDL's again.
        if (askedOpenGl || !gl::IsSoftwareRenderer(gl::RendererName())) return true;
        gl::DropWindowContext();
        return false;
      }
      if (!error.empty()) {
        std::fprintf(stderr,
                     "zorvak: no OpenGL 3.3 context for the window (%s); drawing with the "
                     "software device\n",
                     error.c_str());
        return false;
      }
      // A display without windows of its own (a test's): the surfaceless context.
    }
    if (gl::EnsureContext(&error)) {
      // Unless asked for by name, an OpenGL drawn on the CPU gives way to the software device,
      // which draws the same pictures several times faster there.
      return askedOpenGl || !gl::IsSoftwareRenderer(gl::RendererName());
    }
    std::fprintf(stderr, "zorvak: no OpenGL 3.3 context (%s); drawing with the software device\n",
                 error.c_str());
    return false;
  }();
  return *decided;
}

}  // namespace

std::unique_ptr<Backend> MakeBackend(BackendKind kind, std::string* error) {
  for (const BackendEntry& entry : kBackends) {
    if (entry.kind == kind) return entry.make(error);
  }
  return nullptr;
}

BackendKind BackendKindFor(bool hardwareKind, HWND window) {
  return hardwareKind && OpenGlForHardwareKind(window) ? BackendKind::kOpenGl
                                                       : BackendKind::kSoftware;
}

}  // namespace platform::d3d
