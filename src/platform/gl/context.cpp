#include "platform/gl/context.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

namespace gl {
namespace {

struct ContextState {
  bool tried = false;
  bool ok = false;
  std::string error;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  void (*releaseOther)() = nullptr;
};

ContextState& State() {
  static ContextState state;
  return state;
}

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::string MakeContext(ContextState& state) {
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!HasExtension(clientExtensions, "EGL_EXT_platform_base") ||
      !HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
    return "EGL offers no surfaceless platform (EGL_MESA_platform_surfaceless)";
  }
  EGLDisplay display =
      eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return "no EGL display on the surfaceless platform";
  EGLint major = 0, minor = 0;
  if (eglInitialize(display, &major, &minor) != EGL_TRUE) return "eglInitialize failed";
  if (!HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
    return "EGL cannot make a context current without a surface";
  }
  if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE) return "EGL offers no desktop OpenGL";
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configCount = 0;
  if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) != EGL_TRUE ||
      configCount < 1) {
    config = nullptr;  // EGL_KHR_no_config_context: a context without a config
  }
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                      3,
                                      EGL_CONTEXT_MINOR_VERSION,
                                      3,
                                      EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                      EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return "no OpenGL 3.3 core context";
  if (state.releaseOther != nullptr) state.releaseOther();
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
    eglDestroyContext(display, context);
    return "the OpenGL context could not be made current";
  }
  state.display = display;
  state.context = context;
  const int version = epoxy_gl_version();
  // Made and checked, the context leaves the thread as it found it until its first use.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (version < 33) return "the OpenGL context is older than 3.3";
  return {};
}

}  // namespace

bool EnsureContext(std::string* error) {
  ContextState& state = State();
  if (!state.tried) {
    state.tried = true;
    state.error = MakeContext(state);
    state.ok = state.error.empty();
  }
  if (!state.ok && error != nullptr) *error = state.error;
  return state.ok;
}

bool UseContext() {
  ContextState& state = State();
  if (!state.ok) return false;
  if (eglGetCurrentContext() == state.context) return true;
  if (state.releaseOther != nullptr) state.releaseOther();
  if (eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, state.context) == EGL_TRUE) {
    return true;
  }
  // Nothing the device draws can land; said once, not once a draw.
  static bool said = false;
  if (!said) {
    said = true;
    std::fprintf(stderr,
                 "zorvak: the OpenGL context could not be made current again (EGL error 0x%x); "
                 "the hardware device's drawing is lost\n",
                 static_cast<unsigned>(eglGetError()));
  }
  return false;
}

void ReleaseContext() {
  ContextState& state = State();
  if (!state.ok || eglGetCurrentContext() != state.context) return;
  eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void SetOtherContextRelease(void (*release)()) { State().releaseOther = release; }

std::string RendererName() {
  if (!UseContext()) return {};
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name != nullptr ? name : "";
}

bool IsSoftwareRenderer(const std::string& rendererName) {
  for (const char* cpu : {"llvmpipe", "softpipe", "swrast", "SwiftShader"}) {
    if (rendererName.find(cpu) != std::string::npos) return true;
  }
  return false;
}

}  // namespace gl
