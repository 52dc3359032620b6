/*
 * Holds the process's one OpenGL context and makes it current on demand. EnsureContext makes a
 * surfaceless EGL context, MakeWindowContext one on an SDL window; both fill the same static
 * state, whose tried flag keeps a second context from being made. UseContext takes the SDL or the
 * EGL path by whether a window is stored, and must succeed before GL calls are made.
 * DropWindowContext clears the window but leaves tried set, so no context follows it.
 */
#include "platform/gl/context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstring>

#include "platform/gl/gl_api.h"

namespace gl {
namespace {

struct ContextState {
  // Set by the first EnsureContext even when it fails, but by MakeWindowContext only on success:
  // after a failed window context the surfaceless one can still be made.
  bool tried = false;
  bool ok = false;
  std::string error;
  // The surfaceless kind.
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // The window kind.
  SDL_Window* window = nullptr;
  uint32_t windowId = 0;
  SDL_GLContext windowContext = nullptr;
  int swapInterval = 0;
};

ContextState& State() {
  static ContextState state;
  return state;
}

bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const size_t length = std::strlen(name);
  for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
    // Whole words only: EGL_EXT_platform must not match inside EGL_EXT_platform_base. The search
    // goes on after a partial match, as the full name may come later in the list.
    const bool startsWord = p == list || p[-1] == ' ';
    const bool endsWord = p[length] == ' ' || p[length] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::string MakeSurfacelessContext(ContextState& state) {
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
  // Must come before eglCreateContext, which makes a context for the bound API; EGL's default is
  // OpenGL ES.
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
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
    eglDestroyContext(display, context);
    return "the OpenGL context could not be made current";
  }
  state.display = display;
  state.context = context;
  // The version query needs a current context and gives 33 for 3.3. On a lower one the error keeps
  // ok false in EnsureContext, so UseContext refuses the context.
  if (epoxy_gl_version() < 33) return "the OpenGL context is older than 3.3";
  return {};
}

// Said once, not once a draw: nothing the device draws can land.
void SayLost(const char* what, unsigned code) {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr,
               "zorvak: the OpenGL context could not be made current again (%s, 0x%x); the "
               "hardware device's drawing is lost\n",
               what, code);
}

}  // namespace

bool EnsureContext(std::string* error) {
  ContextState& state = State();
  if (!state.tried) {
    state.tried = true;
    state.error = MakeSurfacelessContext(state);
    state.ok = state.error.empty();
  }
  if (!state.ok && error != nullptr) *error = state.error;
  return state.ok;
}

bool MakeWindowContext(SDL_Window* window, bool vsync, std::string* error) {
  ContextState& state = State();
  // Each failure returns before state is written, so the caller can still turn to EnsureContext.
  auto fail = [&](std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
  };
  if (state.tried) return fail("an OpenGL context was made already");
  if (window == nullptr) return fail("no window");
  if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
    return fail("the window was not made for OpenGL");
  }
  // SDL's GL attributes are global and outlast a call, so earlier settings are cleared first.
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The device's depth and colour live in textures of their own; the window only shows them.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    return fail(std::string("SDL: ") + SDL_GetError());
  }
  // The context must be current before its version can be asked, so the order of the two tests
  // matters.
  if (SDL_GL_MakeCurrent(window, context) != 0 || epoxy_gl_version() < 33) {
    SDL_GL_DeleteContext(context);
    return fail("the context SDL made is older than 3.3 or cannot be used");
  }
  state.tried = true;
  state.ok = true;
  state.window = window;
  state.windowId = SDL_GetWindowID(window);
  state.windowContext = context;
  state.swapInterval = 0;
  if (vsync) {
    // Set while the new context is current, since the interval applies to that one. If the driver
    // refuses both -1 and 1, swapInterval stays 0.
    if (SDL_GL_SetSwapInterval(-1) == 0) {
      state.swapInterval = -1;
    } else if (SDL_GL_SetSwapInterval(1) == 0) {
      state.swapInterval = 1;
    }
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  return true;
}

namespace {

// The window closes before the device is released at exit; the context then has nothing to draw
// into, and nothing drawn is wanted any more.
bool WindowGone(const ContextState& state) {
  // The stored pointer is compared, not followed, because the window may already be destroyed; the
  // lookup by id then no longer returns it.
  return state.window != nullptr && SDL_GetWindowFromID(state.windowId) != state.window;
}

}  // namespace

void DropWindowContext() {
  ContextState& state = State();
  if (state.windowContext == nullptr) return;
  // Released first if current, so that the thread is not left with a deleted context.
  if (SDL_GL_GetCurrentContext() == state.windowContext) SDL_GL_MakeCurrent(state.window, nullptr);
  SDL_GL_DeleteContext(state.windowContext);
  state.windowContext = nullptr;
  state.window = nullptr;
  // From here UseContext returns false and EnsureContext reports the error below.
  state.ok = false;
  state.error = "the window's OpenGL context was given up";
}

SDL_Window* ContextWindow() {
  const ContextState& state = State();
  return WindowGone(state) ? nullptr : state.window;
}

int SwapInterval() { return State().swapInterval; }

bool UseContext() {
  ContextState& state = State();
  if (!state.ok) return false;
  if (state.window != nullptr) {
    // A closed window is expected at exit, so this returns false without the message from SayLost.
    if (WindowGone(state)) return false;
    // Asking first avoids a needless switch, which matters as this runs before each piece of GL
    // work.
    if (SDL_GL_GetCurrentContext() == state.windowContext) return true;
    if (SDL_GL_MakeCurrent(state.window, state.windowContext) == 0) return true;
    SayLost(SDL_GetError(), 0);
    return false;
  }
  if (eglGetCurrentContext() == state.context) return true;
  if (eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, state.context) == EGL_TRUE) {
    return true;
  }
  SayLost("EGL error", static_cast<unsigned>(eglGetError()));
  return false;
}

std::string RendererName() {
  if (!UseContext()) return {};
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  // glGetString can return null, and a std::string must not be built from that.
  return name != nullptr ? name : "";
}

bool EnableDepthClamp() {
  // Depths beyond the near and far planes are then clamped, where GL would otherwise clip the
  // primitive. A context must be current.
  glEnable(GL_DEPTH_CLAMP);  // core since 3.2
  return true;
}

}  // namespace gl
