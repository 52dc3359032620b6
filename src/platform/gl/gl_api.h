// The OpenGL the hardware device is written against: OpenGL 3.3 core natively (through libepoxy),
// OpenGL ES 3.0 in the browser build (WebGL 2, emscripten's own headers). The two differ in a few
// places the renderer meets: the shading language's first lines, how 32-bit pixels cross to and
// from the GPU (ES has no BGRA), whether depth can be read back, and depth clamping (an extension
// in ES). ZORVAK_GL_ES marks the ES forms.
#pragma once

#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#define ZORVAK_GL_ES 1
#else
#include <epoxy/gl.h>
#define ZORVAK_GL_ES 0
#endif

namespace gl {

// The first line(s) of every shader: "#version 330 core", or for ES "#version 300 es" and the
// precisions (every float and int at full precision, as the integer arithmetic needs).
const char* ShaderPreamble();

// A vertex shader of one triangle that covers the viewport, made from the vertex number alone (no
// vertex data), for the passes that work on whole pictures (the present, reading depth back).
inline constexpr const char* kCoverVertex = R"(
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Makes the device's z reach the depth test without near and far planes (GL_DEPTH_CLAMP); false
// where the context cannot (an ES context without the extension).
bool EnableDepthClamp();

}  // namespace gl
