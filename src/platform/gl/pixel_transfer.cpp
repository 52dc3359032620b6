// A target's pixels crossing between memory and the GPU. OpenGL takes the device's 32-bit
// X8R8G8B8 words as they are (BGRA); OpenGL ES has no BGRA, so there they cross as RGBA bytes
// through a scratch copy, the unused byte carrying the alpha as natively. Depth is read back by
// glReadPixels natively; ES cannot read depth, so there a pass copies its bits into an integer
// colour target first.
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl/gl_api.h"
#include "platform/gl/renderer_impl.h"

namespace gl {

#if !ZORVAK_GL_ES

void Renderer::Impl::SendColor(const raster::Target& t) {
  const bool wide = t.format == raster::PixelFormat::X8R8G8B8;
  glPixelStorei(GL_UNPACK_ROW_LENGTH, t.colorPitch / (wide ? 4 : 2));
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, wide ? GL_BGRA : GL_RGB,
                  wide ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_5_6_5, t.color);
}

void Renderer::Impl::ReadColor(const raster::Target& t) {
  const bool wide = t.format == raster::PixelFormat::X8R8G8B8;
  glPixelStorei(GL_PACK_ROW_LENGTH, t.colorPitch / (wide ? 4 : 2));
  glReadPixels(0, 0, t.width, t.height, wide ? GL_BGRA : GL_RGB,
               wide ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_5_6_5, t.color);
}

bool Renderer::Impl::ReadDepth(GpuTarget&, const raster::Target& t) {
  glPixelStorei(GL_PACK_ROW_LENGTH, t.depthPitch);
  glReadPixels(0, 0, t.width, t.height, GL_DEPTH_COMPONENT, GL_FLOAT, t.depth);
  return true;
}

#else

namespace {

// Bytes B, G, R, X of each word to R, G, B, X and back: the same swap both ways.
void SwapRedAndBlue(const uint8_t* from, uint8_t* to, int width) {
  for (int x = 0; x < width; ++x, from += 4, to += 4) {
    const uint8_t b = from[0], g = from[1], r = from[2], a = from[3];
    to[0] = r;
    to[1] = g;
    to[2] = b;
    to[3] = a;
  }
}

// An 8-bit channel GL made from an n-bit level (round(level * 255 / max)) back to the level.
uint16_t LevelOf(uint8_t value, unsigned max) {
  return static_cast<uint16_t>((value * max + 127) / 255);
}

}  // namespace

void Renderer::Impl::SendColor(const raster::Target& t) {
  if (t.format != raster::PixelFormat::X8R8G8B8) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, t.colorPitch / 2);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                    t.color);
    return;
  }
  const size_t row = static_cast<size_t>(t.width) * 4;
  pixelScratch.resize(row * t.height);
  for (int y = 0; y < t.height; ++y) {
    SwapRedAndBlue(t.color + static_cast<ptrdiff_t>(y) * t.colorPitch, &pixelScratch[y * row],
                   t.width);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE,
                  pixelScratch.data());
}

void Renderer::Impl::ReadColor(const raster::Target& t) {
  // RGBA bytes are the one form ES always reads; a 5-6-5 target's levels come back exactly.
  const size_t row = static_cast<size_t>(t.width) * 4;
  pixelScratch.resize(row * t.height);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, t.width, t.height, GL_RGBA, GL_UNSIGNED_BYTE, pixelScratch.data());
  for (int y = 0; y < t.height; ++y) {
    const uint8_t* from = &pixelScratch[y * row];
    uint8_t* to = t.color + static_cast<ptrdiff_t>(y) * t.colorPitch;
    if (t.format == raster::PixelFormat::X8R8G8B8) {
      SwapRedAndBlue(from, to, t.width);
      continue;
    }
    for (int x = 0; x < t.width; ++x, from += 4) {
      const uint16_t p = static_cast<uint16_t>((LevelOf(from[0], 31) << 11) |
                                               (LevelOf(from[1], 63) << 5) | LevelOf(from[2], 31));
      std::memcpy(to + 2 * x, &p, 2);
    }
  }
}

namespace {

constexpr const char* kDepthBitsFragment = R"(
uniform highp sampler2D uDepth;
out uvec4 bits;
void main() {
  bits = uvec4(floatBitsToUint(texelFetch(uDepth, ivec2(gl_FragCoord.xy), 0).r), 0u, 0u, 0u);
}
)";

}  // namespace

bool Renderer::Impl::DepthToBits(const GpuTarget& target) {
  DepthBits& d = depthBits;
  if (d.program == 0) {
    const GLuint vertex =
        Compile(GL_VERTEX_SHADER, std::string(ShaderPreamble()) + kCoverVertex, nullptr);
    const GLuint fragment =
        Compile(GL_FRAGMENT_SHADER, std::string(ShaderPreamble()) + kDepthBitsFragment, nullptr);
    if (vertex != 0 && fragment != 0) {
      d.program = glCreateProgram();
      glAttachShader(d.program, vertex);
      glAttachShader(d.program, fragment);
      glLinkProgram(d.program);
      GLint ok = 0;
      glGetProgramiv(d.program, GL_LINK_STATUS, &ok);
      if (!ok) {
        glDeleteProgram(d.program);
        d.program = 0;
      }
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (d.program == 0) return false;
    glGenVertexArrays(1, &d.vao);
    glUseProgram(d.program);
    boundProgram = d.program;
    Change();
    glUniform1i(glGetUniformLocation(d.program, "uDepth"), kUploadUnit);
  }
  if (d.texture == 0 || d.width != target.width || d.height != target.height) {
    if (d.texture == 0) d.texture = NewIntegerTexture();
    BindForUpload(d.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, target.width, target.height, 0, GL_RED_INTEGER,
                 GL_UNSIGNED_INT, nullptr);
    d.width = target.width;
    d.height = target.height;
    if (d.fbo == 0) glGenFramebuffers(1, &d.fbo);
    BindFbo(d.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  }
  BindFbo(d.fbo);
  if (boundProgram != d.program) {
    glUseProgram(d.program);
    boundProgram = d.program;
    Change();
  }
  BindForUpload(target.depth);
  SetBlend(false, GL_ONE, GL_ZERO);
  SetDepth(false, depthFunc, depthWrite == 1);
  glViewport(0, 0, target.width, target.height);
  glBindVertexArray(d.vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(vao);
  return true;
}

bool Renderer::Impl::ReadDepth(GpuTarget& target, const raster::Target& t) {
  if (!DepthToBits(target)) {
    BindFbo(target.fbo);
    return false;
  }
  const size_t row = static_cast<size_t>(t.width) * 4;
  std::vector<uint32_t>& words = depthScratch;
  words.resize(row * t.height);
  // Integer targets are read as RGBA_INTEGER words; the bits are in the red one.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, t.width, t.height, GL_RGBA_INTEGER, GL_UNSIGNED_INT, words.data());
  for (int y = 0; y < t.height; ++y) {
    float* to = t.depth + static_cast<ptrdiff_t>(y) * t.depthPitch;
    const uint32_t* from = &words[y * row];
    for (int x = 0; x < t.width; ++x) std::memcpy(&to[x], &from[4 * x], 4);
  }
  BindFbo(target.fbo);
  return true;
}

#endif

}  // namespace gl
