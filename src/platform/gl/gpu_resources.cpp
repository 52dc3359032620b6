// What the renderer keeps on the GPU (targets, textures, format tables) and its cache of the
// blend and depth states set.
#include <cstring>
#include <vector>

#include "platform/gl/renderer_impl.h"
#include "platform/raster/span.h"

namespace gl {

// With contextUsable false nothing is deleted, because GL calls need a live context. Names still
// 0, such as a format table that was not asked for, are harmless here: glDelete calls ignore 0.
Renderer::Impl::~Impl() {
  if (!contextUsable) return;
  for (auto& [key, target] : targets) DeleteTarget(target);
  for (auto& [key, texture] : textures) DeleteTexture(texture);
  for (auto& [key, program] : programs) glDeleteProgram(program.id);
  if (depthBits.program != 0) {
    glDeleteProgram(depthBits.program);
    glDeleteVertexArrays(1, &depthBits.vao);
    glDeleteFramebuffers(1, &depthBits.fbo);
    glDeleteTextures(1, &depthBits.texture);
  }
  glDeleteTextures(4, formatTables);
  glDeleteShader(vertexShader);
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
}

// GL may hand a deleted name out again. A unit still recorded as holding it would then seem to
// hold the new texture already, so each matching entry of boundUnits is cleared before the name
// goes.
void Renderer::Impl::DeleteTextureName(GLuint name) {
  if (name == 0) return;
  for (GLuint& unit : boundUnits) {
    if (unit == name) unit = 0;
  }
  glDeleteTextures(1, &name);
}

// Frees the GPU objects but leaves the names in t as they are, so the caller must drop the record
// afterwards. The framebuffer is unbound first to keep boundFbo from naming a deleted object.
// t.copy is 0 unless CopyTarget has run, and DeleteTextureName passes over that.
void Renderer::Impl::DeleteTarget(GpuTarget& t) {
  if (boundFbo == t.fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    boundFbo = 0;
  }
  glDeleteFramebuffers(1, &t.fbo);
  DeleteTextureName(t.color);
  DeleteTextureName(t.depth);
  DeleteTextureName(t.copy);
}

void Renderer::Impl::DeleteTexture(GpuTexture& t) {
  DeleteTextureName(t.index);
  DeleteTextureName(t.palette);
}

// Integer textures cannot be filtered: with GL's default linear filters they would count as
// incomplete and not sample properly, hence GL_NEAREST and a single mip level. The texture comes
// back without storage but bound for upload, and FormatTable relies on that by calling
// glTexImage2D straight away.
GLuint Renderer::Impl::NewIntegerTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  BindForUpload(texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  return texture;
}

// On success the target's framebuffer is bound, whether it was found or made, and on failure the
// result is null. A new target's colour and depth are undefined until something fills them.
GpuTarget* Renderer::Impl::EnsureTarget(const void* key, const raster::Target& t) {
  auto it = targets.find(key);
  if (it != targets.end() && it->second.width == t.width && it->second.height == t.height &&
      it->second.format == t.format) {
    BindFbo(it->second.fbo);
    return &it->second;
  }
  // A change of size or format replaces the whole target, so what the GPU held under this key is
  // lost.
  if (it != targets.end()) {
    DeleteTarget(it->second);
    targets.erase(it);
  }
  GpuTarget target;
  target.width = t.width;
  target.height = t.height;
  target.format = t.format;
  const bool wide = t.format == raster::PixelFormat::X8R8G8B8;
  glGenTextures(1, &target.color);
  BindForUpload(target.color);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  if (wide) {
#if ZORVAK_GL_ES
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
#else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
#endif
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, t.width, t.height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 nullptr);
  }
  glGenTextures(1, &target.depth);
  BindForUpload(target.depth);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, t.width, t.height, 0, GL_DEPTH_COMPONENT,
               GL_FLOAT, nullptr);
  glGenFramebuffers(1, &target.fbo);
  // Bound directly, so boundFbo has to be set by hand. DeleteTarget depends on it below to see
  // that the failed framebuffer is the bound one.
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  boundFbo = target.fbo;
  Change();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, target.depth, 0);
  // The target is not in the map yet, so these names would leak if they were not deleted here.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    DeleteTarget(target);
    return nullptr;
  }
  return &targets.emplace(key, target).first->second;
}

// Copies the rectangle, x1 and y1 exclusive, from the framebuffer bound for reading, so t's own
// must be bound before the call. Pixels keep their positions, since Destination() in the shader
// fetches the copy at gl_FragCoord. The copy texture is made on first use.
void Renderer::Impl::CopyTarget(GpuTarget& t, int x0, int y0, int x1, int y1) {
  if (t.copy == 0) {
    glGenTextures(1, &t.copy);
    BindForUpload(t.copy);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, t.width, t.height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 nullptr);
  }
  BindUnit(kTargetUnit, t.copy);
  // glCopyTexSubImage2D writes to the texture on the active unit, so kTargetUnit must be active as
  // well as hold the copy.
  ActivateUnit(kTargetUnit);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
}

// Calls GL just for what differs from the recorded state. With blending off the factors are
// neither sent nor recorded, so the record still matches GL when blending comes back on.
void Renderer::Impl::SetBlend(bool on, GLenum source, GLenum dest) {
  if (blendOn != static_cast<int>(on)) {
    on ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
    blendOn = on;
    Change();
  }
  if (on && (source != blendSource || dest != blendDest)) {
    // The target's alpha byte keeps the source alpha, as the software device writes it.
    glBlendFuncSeparate(source, dest, GL_ONE, GL_ZERO);
    blendSource = source;
    blendDest = dest;
    Change();
  }
}

// The function is left alone while the test is off, but the write mask is always brought up to
// date, because it governs depth clears too.
void Renderer::Impl::SetDepth(bool on, GLenum func, bool write) {
  if (depthOn != static_cast<int>(on)) {
    on ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    depthOn = on;
    Change();
  }
  if (on && func != depthFunc) {
    glDepthFunc(func);
    depthFunc = func;
    Change();
  }
  if (depthWrite != static_cast<int>(write)) {
    glDepthMask(write ? GL_TRUE : GL_FALSE);
    depthWrite = write;
    Change();
  }
}

// Each format's table is uploaded on first use. Its 65536 entries lie as 256 by 256, the low byte
// of a pixel giving the column and the high byte the row, as Fetch in the shader reads them: pixel
// 0x1234 is at column 52, row 18.
GLuint Renderer::Impl::FormatTable(raster::PixelFormat format) {
  const int f = static_cast<int>(format);
  if (formatTables[f] == 0) {
    formatTables[f] = NewIntegerTexture();
    // SendColor can leave a row length set, which would skew the rows of the table.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 256, 256, 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                 raster::TexelTable(format));
    figures.bytesUploaded += 65536 * 4;
  }
  return formatTables[f];
}

// The pixels themselves are not compared: the caller must give a new version whenever they change,
// or the old upload stays in use. A new key starts with an empty record, whose index of 0 forces
// the first upload.
GpuTexture& Renderer::Impl::EnsureTexture(const raster::Texture& t, const TextureSource& source) {
  GpuTexture& g = textures[source.key];
  const bool eight = t.format == raster::PixelFormat::P8;
  const bool reshaped =
      g.index == 0 || g.width != t.width || g.height != t.height || g.format != t.format;
  if (reshaped || g.version != source.version) {
    if (g.index == 0) g.index = NewIntegerTexture();
    BindForUpload(g.index);
    // Under GL's default alignment of 4, an 8-bit texture with a pitch of 6 would be read with its
    // rows 8 bytes apart. The row length counts texels, so a 16-bit pitch of 512 bytes becomes
    // 256.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, eight ? t.pitch : t.pitch / 2);
    const GLenum internal = eight ? GL_R8UI : GL_R16UI;
    const GLenum type = eight ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT;
    if (reshaped) {
      glTexImage2D(GL_TEXTURE_2D, 0, internal, t.width, t.height, 0, GL_RED_INTEGER, type,
                   t.pixels);
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_RED_INTEGER, type, t.pixels);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    figures.bytesUploaded += static_cast<uint64_t>(t.width) * t.height * (eight ? 1 : 2);
    g.width = t.width;
    g.height = t.height;
    g.format = t.format;
    g.version = source.version;
  }
  if (eight) {
    if (g.palette == 0) g.palette = NewIntegerTexture();
    // The palette is compared by content because it can change while the version stays the same.
    // The size test comes first, as the copy is empty until the first upload.
    if (g.paletteCopy.size() != 256 ||
        std::memcmp(g.paletteCopy.data(), t.palette, 256 * sizeof(uint32_t)) != 0) {
      g.paletteCopy.assign(t.palette, t.palette + 256);
      // The opaque form goes to the GPU while paletteCopy keeps the words as given, so that the
      // next comparison is like with like. An 8-bit index has no high byte, so the shader's Fetch
      // lands in row 0 and the same code serves both kinds of texture.
      std::vector<uint32_t> opaque(256);
      for (int i = 0; i < 256; ++i) opaque[i] = t.palette[i] | 0xFF000000u;  // no alpha
      BindForUpload(g.palette);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 256, 1, 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                   opaque.data());
      figures.bytesUploaded += 256 * 4;
    }
  }
  return g;
}

}  // namespace gl
