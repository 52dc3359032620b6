// The hardware device's context in the browser: WebGL 2 (OpenGL ES 3.0) on an OffscreenCanvas that
// the program's own thread makes and keeps. The program's loop runs in a worker and never returns
// to it, so a canvas of the page handed to that worker would never show what it drew, and drawing
// through the page's thread would cost a round trip per call. So the context is of the native
// headless kind: the device draws into its own targets, and finished frames are read back and
// shown in the page as the software device's are. The page's windows have no contexts of their
// own. Where WebGL 2 cannot be had (no OffscreenCanvas in workers, WebGL off or blocked), the
// reason is given and the software device draws.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <emscripten/threading.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"

namespace gl {
namespace {

constexpr const char* kTarget = "!zorvak-gl";

// An OffscreenCanvas of this thread, found by the name kTarget; false where workers have none.
EM_JS(int, MakeThreadCanvas, (), {
  if (typeof OffscreenCanvas == 'undefined') return 0;
  specialHTMLTargets['!zorvak-gl'] = new OffscreenCanvas(1, 1);
  return 1;
});

// The renderer's own name where the browser tells it (WebGL masks GL_RENDERER as "WebKit WebGL").
EM_JS(void, UnmaskedRendererName, (char* text, int size), {
  var info = GLctx.getExtension('WEBGL_debug_renderer_info');
  var name = String(GLctx.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : GLctx.RENDERER));
  stringToUTF8(name, text, size);
});

// 2 when this thread holds the context and it works, 1 when the browser lost it, 0 when this
// thread does not hold it (the program's exit runs on the page's thread).
EM_JS(int, ContextHealth, (int handle), {
  var context = GL.contexts[handle];
  if (!context) return 0;
  return context.GLctx.isContextLost() ? 1 : 2;
});

struct ContextState {
  bool tried = false;
  bool ok = false;
  std::string error;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = 0;
  std::string renderer;
};

ContextState& State() {
  static ContextState state;
  return state;
}

std::string MakeContext(ContextState& state) {
  if (!MakeThreadCanvas()) return "the browser offers no OffscreenCanvas to the program's thread";
  EmscriptenWebGLContextAttributes attributes;
  emscripten_webgl_init_context_attributes(&attributes);
  attributes.majorVersion = 2;
  attributes.minorVersion = 0;
  // The device's targets are framebuffers of their own: the canvas's buffer only exists.
  attributes.alpha = EM_FALSE;
  attributes.depth = EM_FALSE;
  attributes.stencil = EM_FALSE;
  attributes.antialias = EM_FALSE;
  attributes.premultipliedAlpha = EM_FALSE;
  attributes.preserveDrawingBuffer = EM_FALSE;
  attributes.enableExtensionsByDefault = EM_FALSE;
  const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context(kTarget, &attributes);
  if (context <= 0) return "the browser gives no WebGL 2 context";
  if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
    emscripten_webgl_destroy_context(context);
    return "the WebGL 2 context could not be made current";
  }
  state.context = context;
  char name[256] = {};
  UnmaskedRendererName(name, sizeof name);
  state.renderer = name;
  // What the page's tests and figures read: the renderer the program draws with.
  MAIN_THREAD_EM_ASM({ Module.zorvakPage.webgl = UTF8ToString($0); }, state.renderer.c_str());
  return {};
}

// Said once, not once a draw: nothing the device draws can land.
void SayLost() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr,
               "zorvak: the WebGL 2 context was lost; the hardware device's drawing is "
               "lost\n");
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

// The page's windows are pictures without contexts of their own; error is left empty, so the
// device draws in the thread's own context and its frames are shown as pixels.
bool MakeWindowContext(SDL_Window*, bool, std::string*) { return false; }
void DropWindowContext() {}
SDL_Window* ContextWindow() { return nullptr; }
int SwapInterval() { return 0; }

bool UseContext() {
  ContextState& state = State();
  if (!state.ok) return false;
  switch (ContextHealth(state.context)) {
    case 0:
      return false;
    case 1:
      SayLost();
      return false;
    default:
      break;
  }
  if (emscripten_webgl_get_current_context() == state.context) return true;
  return emscripten_webgl_make_context_current(state.context) == EMSCRIPTEN_RESULT_SUCCESS;
}

std::string RendererName() { return UseContext() ? State().renderer : std::string(); }

bool EnableDepthClamp() {
  // ZORVAK_DEPTH_CLAMP=off (the page's ?depthclamp=off) draws as a browser without the extension
  // does, with the depth clamped in the shader.
  const char* asked = std::getenv("ZORVAK_DEPTH_CLAMP");
  if (asked != nullptr && std::string(asked) == "off") return false;
  // EXT_depth_clamp: the same enable as GL_DEPTH_CLAMP.
  if (!emscripten_webgl_enable_extension(State().context, "EXT_depth_clamp")) return false;
  constexpr GLenum kDepthClamp = 0x864F;
  glEnable(kDepthClamp);
  return true;
}

}  // namespace gl
