/*
 * Puts finished GPU pictures on the window and copies rectangles between targets without bringing
 * pixels back to memory. The renderer supplies the GL names for a target, and the work is then
 * done with direct GL calls, either a framebuffer blit or a pass of the stretch program. Those
 * calls go past the renderer's record of what is bound, so ForgetBindings must follow before the
 * renderer draws again. The stretch program is built once at creation and lives as long as the
 * presenter.
 */
#include "platform/gl/presenter.h"

#include <algorithm>
#include <string>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/renderer_impl.h"

namespace gl {
namespace {

// The software device's stretch: the source pixel under the centre of each destination pixel,
// in integers, so both devices take the same pixel at every size.
constexpr const char* kStretchFragment = R"(
out vec4 color;
uniform sampler2D picture;
uniform ivec4 dest;
uniform ivec4 source;
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  ivec2 dw = dest.zw - dest.xy, sw = source.zw - source.xy;
  ivec2 s = source.xy + ((2 * (p - dest.xy) + 1) * sw) / (2 * dw);
  color = texelFetch(picture, s, 0);
}
)";

// Returns 0 on failure, with the reason in error if the caller gave one. A failed vertex shader
// skips the fragment one. On success the program is left in use, because glUniform1i acts on the
// current program; unit 0 is where Stretch binds its source picture.
GLuint Link(const char* fragmentSource, std::string* error) {
  auto compile = [&](GLenum kind, const char* body) -> GLuint {
    const GLuint shader = Compile(kind, std::string(ShaderPreamble()) + body, error);
    if (shader == 0 && error != nullptr) *error = "a presenting shader does not compile: " + *error;
    return shader;
  };
  const GLuint vertex = compile(GL_VERTEX_SHADER, kCoverVertex);
  const GLuint fragment = vertex != 0 ? compile(GL_FRAGMENT_SHADER, fragmentSource) : 0;
  if (fragment == 0) {
    glDeleteShader(vertex);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // The linked program no longer needs the shader objects, and on a failed link they would
  // otherwise leak.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    if (error != nullptr) *error = "a presenting program does not link";
    glDeleteProgram(program);
    return 0;
  }
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "picture"), 0);
  return program;
}

}  // namespace

// A uniform the linker dropped has location -1, and GL ignores values sent there. The vertex array
// is needed although it is empty, as core OpenGL does not draw without one bound.
struct Presenter::Programs {
  GLuint stretch = 0;
  GLint stretchDest = -1, stretchSource = -1;
  GLuint vao = 0;  // no attributes: the vertices come from their numbers
};

std::unique_ptr<Presenter> Presenter::Create(Renderer& renderer, std::string* error) {
  if (!UseContext()) {
    if (error != nullptr) *error = "the OpenGL context could not be made current";
    return nullptr;
  }
  auto programs = std::make_unique<Programs>();
  programs->stretch = Link(kStretchFragment, error);
  // Comes before the failure check because Link may have changed the program in use by then.
  renderer.ForgetBindings();
  if (programs->stretch == 0) return nullptr;
  programs->stretchDest = glGetUniformLocation(programs->stretch, "dest");
  programs->stretchSource = glGetUniformLocation(programs->stretch, "source");
  glGenVertexArrays(1, &programs->vao);
  return std::unique_ptr<Presenter>(new Presenter(renderer, std::move(programs)));
}

Presenter::Presenter(Renderer& r, std::unique_ptr<Programs> p)
    : renderer(r), programs(std::move(p)) {}

// Without a current context the GL names cannot be deleted, so they are left. The renderer is held
// by reference and called here, so it must outlive the presenter.
Presenter::~Presenter() {
  if (!UseContext()) return;
  glDeleteProgram(programs->stretch);
  glDeleteVertexArrays(1, &programs->vao);
  renderer.ForgetBindings();
}

// If the target has no framebuffer to read, the window is left as it was. An empty source or
// placed rectangle still gives a black window, since the clear comes first.
void Presenter::Show(const void* key, const raster::Target& target, const PixelRect& source,
                     int outputWidth, int outputHeight, const PixelRect& placed) {
  if (outputWidth <= 0 || outputHeight <= 0) return;
  const Renderer::TargetNames names = renderer.NamesOf(key, target);
  if (names.framebuffer == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Both the clear and the blit obey the scissor, so one left on would cut the picture or the
  // bars.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (placed.Width() > 0 && placed.Height() > 0 && source.Width() > 0 && source.Height() > 0) {
    // The window's framebuffer has its first row at the bottom, the target's at the top (screen
    // row y is framebuffer row y): the copy turns it upright, scaling with linear filtering.
    const bool scaled = placed.Width() != source.Width() || placed.Height() != source.Height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, names.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Handing over the destination rows in falling order is what flips the picture. With an output
    // height of 480 and placed rows 60 to 420, the source's top goes to framebuffer row 420 and
    // its bottom to row 60.
    glBlitFramebuffer(source.left, source.top, source.right, source.bottom, placed.left,
                      outputHeight - placed.top, placed.right, outputHeight - placed.bottom,
                      GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  renderer.ForgetBindings();
}

// Equal sizes are blitted and other sizes go through the stretch program. Both ways are limited to
// the part of dest inside its target, and nothing is drawn if that part is empty.
void Presenter::Stretch(const void* destKey, const raster::Target& destTarget,
                        const PixelRect& dest, const void* sourceKey,
                        const raster::Target& sourceTarget, const PixelRect& source) {
  if (dest.Width() <= 0 || dest.Height() <= 0 || source.Width() <= 0 || source.Height() <= 0) {
    return;
  }
  const PixelRect inside{std::max(dest.left, 0), std::max(dest.top, 0),
                         std::min(dest.right, destTarget.width),
                         std::min(dest.bottom, destTarget.height)};
  if (inside.Width() <= 0 || inside.Height() <= 0) return;
  const Renderer::TargetNames from = renderer.NamesOf(sourceKey, sourceTarget);
  const Renderer::TargetNames to = renderer.NamesOf(destKey, destTarget);
  if (from.colorTexture == 0 || to.framebuffer == 0) return;
  if (dest.Width() == source.Width() && dest.Height() == source.Height()) {
    // One to one (the shown frame copied whole): a plain copy of the pixels inside, which drivers
    // do faster than a drawing pass.
    const int dx = dest.left - source.left, dy = dest.top - source.top;
    // The clipped rectangle is moved back by the offset to find its source. If dest starts at -5
    // and source at 0, dx is -5 and the visible column 0 reads source column 5.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to.framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(inside.left - dx, inside.top - dy, inside.right - dx, inside.bottom - dy,
                      inside.left, inside.top, inside.right, inside.bottom, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer.ForgetBindings();
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, to.framebuffer);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  // The viewport spans the whole target, so gl_FragCoord counts target pixels. The covering
  // triangle would fill all of it, and the scissor holds it to the visible part.
  glViewport(0, 0, destTarget.width, destTarget.height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(inside.left, inside.top, inside.Width(), inside.Height());
  glUseProgram(programs->stretch);
  // The unclipped dest is passed, or clipping would change the scale. For a source 2 wide and a
  // dest 4 wide, pixel 1 takes (2 * 1 + 1) * 2 / 8 = 0 and pixel 2 takes 5 * 2 / 8 = 1.
  glUniform4i(programs->stretchDest, dest.left, dest.top, dest.right, dest.bottom);
  glUniform4i(programs->stretchSource, source.left, source.top, source.right, source.bottom);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, from.colorTexture);
  glBindVertexArray(programs->vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++renderer.GetFigures().drawCalls;
  glDisable(GL_SCISSOR_TEST);
  renderer.ForgetBindings();
}

}  // namespace gl
