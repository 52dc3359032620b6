#include "platform/gl/renderer.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/gl/context.h"
#include "platform/gl/program_source.h"
#include "platform/raster/primitive.h"
#include "platform/raster/setup.h"
#include "platform/raster/span.h"

namespace gl {
namespace {

// One vertex as the GPU reads it: position with rhw, the two colours as bytes, both pairs.
struct GpuVertex {
  float x, y, z, q;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};
static_assert(sizeof(GpuVertex) == 40);

struct Program {
  GLuint id = 0;
  GLint targetSize = -1;
  GLint size[kTextureStageCount] = {-1, -1};
  GLint scale[kTextureStageCount] = {-1, -1};
  GLint wrap[kTextureStageCount] = {-1, -1};
};

// A rectangle of pixels, x1 and y1 exclusive.
struct Box {
  int x0, y0, x1, y1;
};

struct GpuTarget {
  GLuint fbo = 0, color = 0, depth = 0;
  GLuint copy = 0;  // a 16-bit target's colour as a blended draw found it, made when first needed
  int width = 0, height = 0;
  raster::PixelFormat format = raster::PixelFormat::X8R8G8B8;
};

struct GpuTexture {
  GLuint index = 0;    // the texels as stored: 16-bit words or 8-bit palette indices
  GLuint palette = 0;  // P8 only: its palette as a 256 x 1 lookup
  uint64_t version = 0;
  int width = 0, height = 0;
  raster::PixelFormat format = raster::PixelFormat::R5G6B5;
  std::vector<uint32_t> paletteCopy;
};

GLuint Compile(GLenum kind, const std::string& source, std::string* error) {
  const GLuint shader = glCreateShader(kind);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    if (error != nullptr) *error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLenum BlendFactorOf(const raster::BlendFactor& f) {
  if (f.k0 == 0 && f.k1 == 0 && f.k2 == 0) return GL_ZERO;
  if (f.k0 == 0 && f.k1 == 1) return GL_SRC_COLOR;
  if (f.k0 == 1 && f.k1 == -1) return GL_ONE_MINUS_SRC_COLOR;
  if (f.k0 == 0 && f.k2 == 1) return GL_SRC_ALPHA;
  if (f.k0 == 1 && f.k2 == -1) return GL_ONE_MINUS_SRC_ALPHA;
  return GL_ONE;
}

GLenum DepthFuncOf(int mask) {
  static constexpr GLenum kFuncs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return kFuncs[mask & 7];
}

bool Finite(const raster::Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Vertices this far outside the target are clipped on the CPU first: GL's own clipping of
// positions tens of millions of pixels out loses the precision the edges need.
constexpr double kGuardBand = 8192;

// A vertex while clipping: screen position, z, and the attributes premultiplied by rhw, all of
// which are linear in screen space.
struct ClipVertex {
  double x, y;
  double a[14];  // z, q, diffuse b g r a, specular b g r a (times q), u0 v0 u1 v1 (times q)
};

ClipVertex ToClip(const GpuVertex& v) {
  ClipVertex c{v.x, v.y, {}};
  c.a[0] = v.z;
  c.a[1] = v.q;
  for (int k = 0; k < 4; ++k) {
    c.a[2 + k] = ((v.diffuse >> (8 * k)) & 0xFF) * static_cast<double>(v.q);
    c.a[6 + k] = ((v.specular >> (8 * k)) & 0xFF) * static_cast<double>(v.q);
  }
  const float uv[4] = {v.u0, v.v0, v.u1, v.v1};
  for (int k = 0; k < 4; ++k) c.a[10 + k] = uv[k] * static_cast<double>(v.q);
  return c;
}

GpuVertex FromClip(const ClipVertex& c) {
  const double q = c.a[1];
  auto byte = [q](double v) {
    const double x = std::nearbyint(v / q);
    return static_cast<uint32_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
  };
  uint32_t diffuse = 0, specular = 0;
  for (int k = 0; k < 4; ++k) {
    diffuse |= byte(c.a[2 + k]) << (8 * k);
    specular |= byte(c.a[6 + k]) << (8 * k);
  }
  return GpuVertex{static_cast<float>(c.x),
                   static_cast<float>(c.y),
                   static_cast<float>(c.a[0]),
                   static_cast<float>(q),
                   diffuse,
                   specular,
                   static_cast<float>(c.a[10] / q),
                   static_cast<float>(c.a[11] / q),
                   static_cast<float>(c.a[12] / q),
                   static_cast<float>(c.a[13] / q)};
}

// Clips a triangle to the guard band around a width x height target and appends the pieces.
void ClipAndAppend(const GpuVertex* triangle, int width, int height, std::vector<GpuVertex>& out) {
  std::vector<ClipVertex> polygon = {ToClip(triangle[0]), ToClip(triangle[1]), ToClip(triangle[2])};
  const double limits[4][3] = {{0, -kGuardBand, -1},
                               {0, width + kGuardBand, 1},
                               {1, -kGuardBand, -1},
                               {1, height + kGuardBand, 1}};
  for (const auto& plane : limits) {
    const bool yAxis = plane[0] != 0;
    auto dist = [&](const ClipVertex& v) { return plane[2] * ((yAxis ? v.y : v.x) - plane[1]); };
    std::vector<ClipVertex> next;
    for (size_t i = 0; i < polygon.size(); ++i) {
      const ClipVertex& a = polygon[i];
      const ClipVertex& b = polygon[(i + 1) % polygon.size()];
      const double da = dist(a), db = dist(b);
      if (da <= 0) next.push_back(a);
      if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
        const double t = da / (da - db);
        ClipVertex v;
        v.x = yAxis ? a.x + (b.x - a.x) * t : plane[1];
        v.y = yAxis ? plane[1] : a.y + (b.y - a.y) * t;
        for (int k = 0; k < 14; ++k) v.a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
        next.push_back(v);
      }
    }
    polygon = std::move(next);
    if (polygon.size() < 3) return;
  }
  for (size_t i = 1; i + 1 < polygon.size(); ++i) {
    out.push_back(FromClip(polygon[0]));
    out.push_back(FromClip(polygon[i]));
    out.push_back(FromClip(polygon[i + 1]));
  }
}

}  // namespace

struct Renderer::Impl {
  Figures figures;
  GLuint vao = 0, vbo = 0;
  size_t vboBytes = 0;
  GLuint vertexShader = 0;
  std::unordered_map<std::string, Program> programs;
  std::unordered_map<const void*, GpuTarget> targets;
  std::unordered_map<const void*, GpuTexture> textures;
  GLuint formatTables[4] = {};
  std::vector<GpuVertex> scratch;
  // Shader-blended draws: the triangles sorted into layers, and the pixels that sort them.
  struct Layer {
    size_t first = 0, count = 0;  // in triangles
    Box bounds = {};
  };
  std::vector<Layer> layers;
  std::vector<int> triangleLayer;
  std::vector<GpuVertex> sorted;
  std::vector<uint64_t> pixelLayers;  // per target pixel: the draw's stamp, then its layer
  uint32_t layerStamp = 0;

  // What is bound now, so that only real changes are made and counted.
  static constexpr GLenum kUnset = ~GLenum{0};
  GLuint boundProgram = 0, boundFbo = 0;
  // Units 0 to 3 are the stages' texels and lookups; uploads go through a unit of their own, so
  // they never disturb what a draw bound.
  static constexpr int kUploadUnit = 2 * kTextureStageCount;
  static constexpr int kTargetUnit = kUploadUnit + 1;  // the copy a shader-blended draw reads
  GLuint boundUnits[kTargetUnit + 1] = {};
  int activeUnit = -1;
  int blendOn = -1;
  GLenum blendSource = kUnset, blendDest = kUnset;
  int depthOn = -1, depthWrite = -1;
  GLenum depthFunc = kUnset;

  // False once the context cannot be made current: the GL names then go with the context.
  bool contextUsable = true;

  ~Impl() {
    if (!contextUsable) return;
    for (auto& [key, target] : targets) DeleteTarget(target);
    for (auto& [key, texture] : textures) DeleteTexture(texture);
    for (auto& [key, program] : programs) glDeleteProgram(program.id);
    glDeleteTextures(4, formatTables);
    glDeleteShader(vertexShader);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
  }

  // GL unbinds a deleted texture from every unit; the record of what is bound follows it.
  void DeleteTextureName(GLuint name) {
    if (name == 0) return;
    for (GLuint& unit : boundUnits) {
      if (unit == name) unit = 0;
    }
    glDeleteTextures(1, &name);
  }
  void DeleteTarget(GpuTarget& t) {
    if (boundFbo == t.fbo) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      boundFbo = 0;
    }
    glDeleteFramebuffers(1, &t.fbo);
    DeleteTextureName(t.color);
    DeleteTextureName(t.depth);
    DeleteTextureName(t.copy);
  }
  void DeleteTexture(GpuTexture& t) {
    DeleteTextureName(t.index);
    DeleteTextureName(t.palette);
  }

  void Change() { ++figures.stateChanges; }

  void BindFbo(GLuint fbo) {
    if (boundFbo == fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    boundFbo = fbo;
    Change();
  }

  void BindUnit(int unit, GLuint texture) {
    if (boundUnits[unit] == texture) return;
    ActivateUnit(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    boundUnits[unit] = texture;
    Change();
  }

  // Binds a texture to the upload unit and makes that unit the active one: glTex*Image and
  // glTexParameter act on the active unit, which a draw's bindings since may have moved even
  // when the texture is still bound here.
  void BindForUpload(GLuint texture) {
    BindUnit(kUploadUnit, texture);
    ActivateUnit(kUploadUnit);
  }

  void ActivateUnit(int unit) {
    if (activeUnit == unit) return;
    glActiveTexture(GL_TEXTURE0 + unit);
    activeUnit = unit;
  }

  // A texture for texelFetch only: integer texels, no filtering, no mipmaps.
  GLuint NewIntegerTexture() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    BindForUpload(texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    return texture;
  }

  GpuTarget* EnsureTarget(const void* key, const raster::Target& t) {
    auto it = targets.find(key);
    if (it != targets.end() && it->second.width == t.width && it->second.height == t.height &&
        it->second.format == t.format) {
      BindFbo(it->second.fbo);
      return &it->second;
    }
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
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, t.width, t.height, 0, GL_RGB,
                   GL_UNSIGNED_SHORT_5_6_5, nullptr);
    }
    glGenTextures(1, &target.depth);
    BindForUpload(target.depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, t.width, t.height, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glGenFramebuffers(1, &target.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    boundFbo = target.fbo;
    Change();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.color, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, target.depth, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      DeleteTarget(target);
      return nullptr;
    }
    return &targets.emplace(key, target).first->second;
  }

  void Viewport(const GpuTarget& t) { glViewport(0, 0, t.width, t.height); }

  // Sorts the triangles of scratch into layers for a shader-blended draw: a triangle goes one
  // layer above the highest layer of the earlier triangles that cover any of its pixels (by the
  // rasterizer's own coverage, which GL's matches), so the triangles of one layer never share a
  // pixel and every triangle comes after those it overlaps, as if drawn one by one. A mesh's
  // neighbours share edges, not pixels, and stay in one layer. Triangles that cover no pixel are
  // dropped.
  void SortIntoLayers(int width, int height) {
    const size_t pixels = static_cast<size_t>(width) * height;
    if (pixelLayers.size() < pixels) pixelLayers.resize(pixels);
    ++layerStamp;  // every pixel's layer of an earlier draw is now unset
    const uint64_t stamp = static_cast<uint64_t>(layerStamp) << 32;
    const size_t triangles = scratch.size() / 3;
    triangleLayer.assign(triangles, -1);
    layers.clear();
    for (size_t i = 0; i < triangles; ++i) {
      const GpuVertex* v = &scratch[3 * i];
      raster::SetupVertex corners[3] = {};
      for (int k = 0; k < 3; ++k) {
        corners[k].x = v[k].x;
        corners[k].y = v[k].y;
      }
      const double area = (corners[1].x - corners[0].x) * (corners[2].y - corners[0].y) -
                          (corners[2].x - corners[0].x) * (corners[1].y - corners[0].y);
      if (area < 0) std::swap(corners[1], corners[2]);  // set-up takes clockwise order
      raster::TriangleSetup setup;
      if (!raster::SetUpTriangle(corners[0], corners[1], corners[2], height, setup)) continue;
      int layer = 0;
      Box box{width, height, 0, 0};
      for (int y = setup.yMin; y <= setup.yMax; ++y) {
        int x0, x1;
        if (!raster::RowSpan(setup, y, 0, width, x0, x1)) continue;
        box = {std::min(box.x0, x0), std::min(box.y0, y), std::max(box.x1, x1),
               std::max(box.y1, y + 1)};
        const uint64_t* row = &pixelLayers[static_cast<size_t>(y) * width];
        for (int x = x0; x < x1; ++x) {
          if ((row[x] & ~0xFFFFFFFFull) == stamp) {
            layer = std::max(layer, static_cast<int>(row[x] & 0xFFFFFFFFu) + 1);
          }
        }
      }
      if (box.x0 >= box.x1) continue;  // no pixel centre inside
      for (int y = box.y0; y < box.y1; ++y) {
        int x0, x1;
        if (!raster::RowSpan(setup, y, 0, width, x0, x1)) continue;
        uint64_t* row = &pixelLayers[static_cast<size_t>(y) * width];
        for (int x = x0; x < x1; ++x) row[x] = stamp | static_cast<uint32_t>(layer);
      }
      triangleLayer[i] = layer;
      if (static_cast<size_t>(layer) == layers.size()) layers.push_back({0, 0, box});
      Layer& l = layers[static_cast<size_t>(layer)];
      ++l.count;
      l.bounds = {std::min(l.bounds.x0, box.x0), std::min(l.bounds.y0, box.y0),
                  std::max(l.bounds.x1, box.x1), std::max(l.bounds.y1, box.y1)};
    }
    size_t next = 0;
    for (Layer& l : layers) {
      l.first = next;
      next += l.count;
    }
    sorted.resize(3 * next);
    std::vector<size_t> fill(layers.size());
    for (size_t n = 0; n < layers.size(); ++n) fill[n] = layers[n].first;
    for (size_t i = 0; i < triangles; ++i) {
      if (triangleLayer[i] < 0) continue;
      const size_t at = fill[static_cast<size_t>(triangleLayer[i])]++;
      std::copy_n(&scratch[3 * i], 3, &sorted[3 * at]);
    }
    scratch.swap(sorted);
  }

  // Copies a rectangle of a 16-bit target's colour (the bound framebuffer) into its copy, at the
  // same place, for a shader-blended draw to read.
  void CopyTarget(GpuTarget& t, int x0, int y0, int x1, int y1) {
    if (t.copy == 0) {
      glGenTextures(1, &t.copy);
      BindForUpload(t.copy);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, t.width, t.height, 0, GL_RGB,
                   GL_UNSIGNED_SHORT_5_6_5, nullptr);
    }
    BindUnit(kTargetUnit, t.copy);
    ActivateUnit(kTargetUnit);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, x0, y0, x1 - x0, y1 - y0);
  }

  void SetBlend(bool on, GLenum source, GLenum dest) {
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

  void SetDepth(bool on, GLenum func, bool write) {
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

  Program* ProgramFor(const ProgramKey& key) {
    const std::string name = key.Text();
    auto it = programs.find(name);
    if (it != programs.end()) return &it->second;
    std::string error;
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, FragmentSource(key), &error);
    if (fragment == 0) return nullptr;
    Program p;
    p.id = glCreateProgram();
    glAttachShader(p.id, vertexShader);
    glAttachShader(p.id, fragment);
    glLinkProgram(p.id);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      glDeleteProgram(p.id);
      return nullptr;
    }
    glUseProgram(p.id);
    boundProgram = p.id;
    Change();
    p.targetSize = glGetUniformLocation(p.id, "uTargetSize");
    const std::string stages[kTextureStageCount] = {"[0]", "[1]"};
    for (int s = 0; s < kTextureStageCount; ++s) {
      glUniform1i(glGetUniformLocation(p.id, ("uIndex" + stages[s]).c_str()), 2 * s);
      glUniform1i(glGetUniformLocation(p.id, ("uLookup" + stages[s]).c_str()), 2 * s + 1);
      p.size[s] = glGetUniformLocation(p.id, ("uSize" + stages[s]).c_str());
      p.scale[s] = glGetUniformLocation(p.id, ("uScale" + stages[s]).c_str());
      p.wrap[s] = glGetUniformLocation(p.id, ("uWrap" + stages[s]).c_str());
    }
    glUniform1i(glGetUniformLocation(p.id, "uTarget"), kTargetUnit);
    GLint dither[16];
    const raster::DitherTable& table = raster::OrderedDither();
    for (int i = 0; i < 16; ++i) dither[i] = table.t[i / 4][i % 4];
    glUniform1iv(glGetUniformLocation(p.id, "uDither"), 16, dither);
    return &programs.emplace(name, p).first->second;
  }

  GLuint FormatTable(raster::PixelFormat format) {
    const int f = static_cast<int>(format);
    if (formatTables[f] == 0) {
      formatTables[f] = NewIntegerTexture();
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 256, 256, 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                   raster::TexelTable(format));
      figures.bytesUploaded += 65536 * 4;
    }
    return formatTables[f];
  }

  // Sends a texture's texels (and a P8 texture's palette) when they are new or changed.
  GpuTexture& EnsureTexture(const raster::Texture& t, const TextureSource& source) {
    GpuTexture& g = textures[source.key];
    const bool eight = t.format == raster::PixelFormat::P8;
    const bool reshaped =
        g.index == 0 || g.width != t.width || g.height != t.height || g.format != t.format;
    if (reshaped || g.version != source.version) {
      if (g.index == 0) g.index = NewIntegerTexture();
      BindForUpload(g.index);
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
      if (g.paletteCopy.size() != 256 ||
          std::memcmp(g.paletteCopy.data(), t.palette, 256 * sizeof(uint32_t)) != 0) {
        g.paletteCopy.assign(t.palette, t.palette + 256);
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

  // The triangles of the primitive as a list, each with its own three vertices, treated exactly as
  // the software device's set-up treats them: culled by screen winding, the wrap states applied
  // to the first coordinate pair, flat shading from the triangle's first vertex, one bad rhw
  // making all three 1.0.
  void Expand(const raster::DrawState& state, int width, int height, D3DPRIMITIVETYPE type,
              const raster::Vertex* v, int vertexCount, const uint16_t* indices, int indexCount) {
    scratch.clear();
    const DWORD* rs = state.renderStates;
    const DWORD cull = rs[D3DRENDERSTATE_CULLMODE];
    const bool flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    const bool wrapU = rs[D3DRENDERSTATE_WRAPU] != FALSE || (rs[D3DRENDERSTATE_WRAP0] & D3DWRAP_U);
    const bool wrapV = rs[D3DRENDERSTATE_WRAPV] != FALSE || (rs[D3DRENDERSTATE_WRAP0] & D3DWRAP_V);
    auto vertex = [&](int i) -> const raster::Vertex* {
      const int index = indices ? indices[i] : i;
      return index < vertexCount ? &v[index] : nullptr;
    };
    auto triangle = [&](int i, int j, int k) {
      const raster::Vertex* in[3] = {vertex(i), vertex(j), vertex(k)};
      if (!in[0] || !in[1] || !in[2]) return;
      if (!Finite(*in[0]) || !Finite(*in[1]) || !Finite(*in[2])) return;
      const raster::Vertex &a = *in[0], &b = *in[1], &c = *in[2];
      const double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                          (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
      if (area == 0.0) return;
      if (cull == D3DCULL_CCW && area < 0) return;
      if (cull == D3DCULL_CW && area > 0) return;
      float u[3] = {a.u0, b.u0, c.u0}, w[3] = {a.v0, b.v0, c.v0};
      if (wrapU) raster::WrapCoordinate(u[0], u[1], u[2]);
      if (wrapV) raster::WrapCoordinate(w[0], w[1], w[2]);
      bool usableRhw = true;
      for (const raster::Vertex* p : in)
        usableRhw = usableRhw && std::isfinite(p->rhw) && p->rhw > 0;
      GpuVertex out[3];
      bool far = false;
      for (int n = 0; n < 3; ++n) {
        const raster::Vertex& p = *in[n];
        const raster::Vertex& shade = flat ? a : p;
        out[n] = GpuVertex{
            p.x,  p.y,  p.z, usableRhw ? p.rhw : 1.0f, shade.diffuse, shade.specular, u[n],
            w[n], p.u1, p.v1};
        far = far || p.x < -kGuardBand || p.x > width + kGuardBand || p.y < -kGuardBand ||
              p.y > height + kGuardBand;
      }
      if (far) {
        ClipAndAppend(out, width, height, scratch);
      } else {
        scratch.insert(scratch.end(), out, out + 3);
      }
    };
    raster::ForEachTriangle(type, indices ? indexCount : vertexCount, triangle);
  }
};

std::unique_ptr<Renderer> Renderer::Create(std::string* error) {
  if (!EnsureContext(error)) return nullptr;
  if (!UseContext()) {
    if (error != nullptr) *error = "the OpenGL context could not be made current";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->vertexShader = Compile(GL_VERTEX_SHADER, VertexSource(), error);
  if (impl->vertexShader == 0) return nullptr;
  glGenVertexArrays(1, &impl->vao);
  glBindVertexArray(impl->vao);
  glGenBuffers(1, &impl->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
  const GLsizei stride = sizeof(GpuVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(GpuVertex, diffuse)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(GpuVertex, specular)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(GpuVertex, u0)));
  // The device has no near and far planes: z only feeds the depth test.
  glEnable(GL_DEPTH_CLAMP);
  glDisable(GL_CULL_FACE);  // culled by screen winding before the vertices are sent
  glDisable(GL_DITHER);
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
Renderer::~Renderer() { impl->contextUsable = UseContext(); }

Figures& Renderer::GetFigures() { return impl->figures; }

void Renderer::Upload(const void* key, const raster::Target& t, bool color, bool depth) {
  if (!UseContext()) return;
  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (color && t.color != nullptr) {
    const bool wide = t.format == raster::PixelFormat::X8R8G8B8;
    impl->BindForUpload(target->color);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, t.colorPitch / (wide ? 4 : 2));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, wide ? GL_BGRA : GL_RGB,
                    wide ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_5_6_5, t.color);
    impl->figures.bytesUploaded += static_cast<uint64_t>(t.width) * t.height * (wide ? 4 : 2);
    impl->figures.targetBytesUploaded += static_cast<uint64_t>(t.width) * t.height * (wide ? 4 : 2);
  }
  if (depth && t.depth != nullptr) {
    impl->BindForUpload(target->depth);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, t.depthPitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_DEPTH_COMPONENT, GL_FLOAT,
                    t.depth);
    impl->figures.bytesUploaded += static_cast<uint64_t>(t.width) * t.height * 4;
    impl->figures.targetBytesUploaded += static_cast<uint64_t>(t.width) * t.height * 4;
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void Renderer::Download(const void* key, const raster::Target& t, bool color, bool depth) {
  if (!UseContext()) return;
  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (color && t.color != nullptr) {
    const bool wide = t.format == raster::PixelFormat::X8R8G8B8;
    glPixelStorei(GL_PACK_ROW_LENGTH, t.colorPitch / (wide ? 4 : 2));
    glReadPixels(0, 0, t.width, t.height, wide ? GL_BGRA : GL_RGB,
                 wide ? GL_UNSIGNED_INT_8_8_8_8_REV : GL_UNSIGNED_SHORT_5_6_5, t.color);
    impl->figures.bytesRead += static_cast<uint64_t>(t.width) * t.height * (wide ? 4 : 2);
  }
  if (depth && t.depth != nullptr) {
    glPixelStorei(GL_PACK_ROW_LENGTH, t.depthPitch);
    glReadPixels(0, 0, t.width, t.height, GL_DEPTH_COMPONENT, GL_FLOAT, t.depth);
    impl->figures.bytesRead += static_cast<uint64_t>(t.width) * t.height * 4;
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void Renderer::Clear(const void* key, const raster::Target& t, int x1, int y1, int x2, int y2,
                     bool clearColor, uint32_t color, bool clearDepth, float z) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, t.width);
  y2 = std::min(y2, t.height);
  if (x1 >= x2 || y1 >= y2 || (!clearColor && !(clearDepth && t.depth))) return;
  if (!UseContext()) return;
  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return;
  GLbitfield mask = 0;
  if (clearColor) {
    const raster::Rgba c = raster::Unpack(color);
    if (t.format == raster::PixelFormat::X8R8G8B8) {
      glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    } else {
      const uint16_t p = raster::Pack565(c, raster::NoDither().t[0][0]);
      glClearColor((p >> 11) / 31.0f, ((p >> 5) & 63) / 63.0f, (p & 31) / 31.0f, 1.0f);
    }
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (clearDepth && t.depth != nullptr) {
    impl->SetDepth(impl->depthOn == 1, impl->depthFunc, true);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(x1, y1, x2 - x1, y2 - y1);
  glClear(mask);
  glDisable(GL_SCISSOR_TEST);
}

void Renderer::Draw(const void* key, const raster::Target& t, const raster::DrawState& state,
                    const TextureSource sources[kTextureStageCount], D3DPRIMITIVETYPE type,
                    const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                    int indexCount) {
  if (!vertices || vertexCount <= 0) return;
  if ((indices ? indexCount : vertexCount) < 3) return;
  // The software device's own resolution of the states gives the stages, textures and factors.
  static uint8_t placeholder[4];
  raster::Target probe = t;
  if (probe.color == nullptr) probe.color = placeholder;
  raster::SpanContext context;
  raster::SpanKey spanKey;
  if (!raster::ResolveDraw(probe, state, context, spanKey)) return;
  impl->Expand(state, t.width, t.height, type, vertices, vertexCount, indices, indexCount);
  if (impl->scratch.empty()) return;
  if (!UseContext()) return;

  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return;
  const bool narrow = t.format == raster::PixelFormat::R5G6B5;
  Quantise quantise = Quantise::kNone;
  if (narrow) {
    quantise = context.dither == &raster::OrderedDither() ? Quantise::kOrdered : Quantise::kNearest;
  }
  // A 16-bit target blends in the shader, so the blended colour is quantised as the software
  // device quantises it; GL's own blending would round it instead.
  const bool shaderBlend = narrow && spanKey.blend;
  const ProgramKey programKey = MakeProgramKey(context, spanKey.specular, quantise, shaderBlend);
  Program* program = impl->ProgramFor(programKey);
  if (program == nullptr) return;
  if (impl->boundProgram != program->id) {
    glUseProgram(program->id);
    impl->boundProgram = program->id;
    impl->Change();
  }
  impl->Viewport(*target);
  glUniform2f(program->targetSize, static_cast<float>(t.width), static_cast<float>(t.height));
  for (int s = 0; s < context.stageCount; ++s) {
    if (programKey.fetch[s] == raster::TexFetch::kNone) continue;
    const raster::Texture& texture = *state.textures[s];
    GpuTexture& g = impl->EnsureTexture(texture, sources[s]);
    impl->BindUnit(2 * s, g.index);
    impl->BindUnit(2 * s + 1, g.palette != 0 && texture.format == raster::PixelFormat::P8
                                  ? g.palette
                                  : impl->FormatTable(texture.format));
    glUniform2i(program->size[s], texture.width, texture.height);
    glUniform2f(program->scale[s], context.textures[s].scaleU, context.textures[s].scaleV);
    glUniform1i(program->wrap[s], context.textures[s].wrap ? 1 : 0);
  }
  impl->SetBlend(spanKey.blend && !shaderBlend, BlendFactorOf(context.source),
                 BlendFactorOf(context.dest));
  const bool depthOn = spanKey.depth != raster::DepthMode::kOff;
  impl->SetDepth(depthOn, DepthFuncOf(context.depthMask), depthOn && context.depthWrite);

  if (shaderBlend) {
    impl->SortIntoLayers(t.width, t.height);
    if (impl->scratch.empty()) return;
  }
  const size_t bytes = impl->scratch.size() * sizeof(GpuVertex);
  if (bytes > impl->vboBytes) impl->vboBytes = bytes * 2;
  // A fresh store each draw (orphaning) so the driver never waits on the previous draw.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(impl->vboBytes), nullptr, GL_STREAM_DRAW);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), impl->scratch.data());
  impl->figures.bytesUploaded += bytes;
  if (!shaderBlend) {
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(impl->scratch.size()));
    ++impl->figures.drawCalls;
    return;
  }
  // Each layer is copied from the target as the layers before it left it, and drawn over it.
  for (const Impl::Layer& layer : impl->layers) {
    const Box& b = layer.bounds;
    impl->CopyTarget(*target, b.x0, b.y0, b.x1, b.y1);
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(3 * layer.first),
                 static_cast<GLsizei>(3 * layer.count));
    ++impl->figures.drawCalls;
  }
}

Renderer::TargetNames Renderer::NamesOf(const void* key, const raster::Target& t) {
  if (!UseContext()) return {};
  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return {};
  return {target->color, target->fbo};
}

bool Renderer::SwapColor(const void* keyA, const raster::Target& ta, const void* keyB,
                         const raster::Target& tb) {
  if (keyA == keyB || ta.width != tb.width || ta.height != tb.height || ta.format != tb.format) {
    return false;
  }
  if (!UseContext()) return false;
  // Map nodes stay put when others are added, so a stays valid while b is made.
  GpuTarget* a = impl->EnsureTarget(keyA, ta);
  GpuTarget* b = a != nullptr ? impl->EnsureTarget(keyB, tb) : nullptr;
  if (a == nullptr || b == nullptr) return false;
  std::swap(a->color, b->color);
  for (GpuTarget* t : {a, b}) {
    impl->BindFbo(t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->color, 0);
  }
  return true;
}

void Renderer::ForgetBindings() {
  Impl& i = *impl;
  i.boundProgram = Impl::kUnset;
  i.boundFbo = Impl::kUnset;
  for (GLuint& unit : i.boundUnits) unit = Impl::kUnset;
  i.activeUnit = -1;
  i.blendOn = -1;
  i.blendSource = i.blendDest = Impl::kUnset;
  i.depthOn = i.depthWrite = -1;
  i.depthFunc = Impl::kUnset;
  // The draws read their vertices through the renderer's own array and buffer.
  glBindVertexArray(i.vao);
  glBindBuffer(GL_ARRAY_BUFFER, i.vbo);
}

void Renderer::Forget(const void* key) {
  // The record goes even when the context cannot be had: a new surface may take the same key.
  const bool current = UseContext();
  if (auto it = impl->targets.find(key); it != impl->targets.end()) {
    if (current) impl->DeleteTarget(it->second);
    impl->targets.erase(it);
  }
  if (auto it = impl->textures.find(key); it != impl->textures.end()) {
    if (current) impl->DeleteTexture(it->second);
    impl->textures.erase(it);
  }
}

}  // namespace gl
