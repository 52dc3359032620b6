/*
 * Draws, clears and copies targets that live on the GPU, keyed by the caller's pointer. A call
 * that touches a target makes the context current, has EnsureTarget find or make the GPU copy, and
 * gives up if either fails; the GL work after that relies on the target's framebuffer being bound.
 * A draw goes from expanded triangles in scratch, through a cached program and its textures, to
 * one vertex buffer. Impl records what is bound so that repeated state costs nothing, which means
 * outside GL work must be followed by ForgetBindings.
 */
#include "platform/gl/renderer.h"

#include <algorithm>
#include <cstddef>
#include <memory>

#include "platform/gl/context.h"
#include "platform/gl/gl_api.h"
#include "platform/gl/program_source.h"
#include "platform/gl/renderer_impl.h"
#include "platform/raster/span.h"

namespace gl {
namespace {

// A factor is k0 plus k1 times the source colour plus k2 times the source alpha, matched here to
// GL's fixed names. For example {1, -1, 0} gives GL_ONE_MINUS_SRC_COLOR, while {1, 0, 0} matches
// none of the tests and falls through to GL_ONE.
GLenum BlendFactorOf(const raster::BlendFactor& f) {
  if (f.k0 == 0 && f.k1 == 0 && f.k2 == 0) return GL_ZERO;
  if (f.k0 == 0 && f.k1 == 1) return GL_SRC_COLOR;
  if (f.k0 == 1 && f.k1 == -1) return GL_ONE_MINUS_SRC_COLOR;
  if (f.k0 == 0 && f.k2 == 1) return GL_SRC_ALPHA;
  if (f.k0 == 1 && f.k2 == -1) return GL_ONE_MINUS_SRC_ALPHA;
  return GL_ONE;
}

// Bit 0 of the mask passes less, bit 1 equal and bit 2 greater, so the mask indexes the table
// directly: 3 is less or equal, 5 is not equal. Masking with 7 keeps the index inside the table.
GLenum DepthFuncOf(int mask) {
  static constexpr GLenum kFuncs[8] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                       GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return kFuncs[mask & 7];
}

}  // namespace

std::unique_ptr<Renderer> Renderer::Create(std::string* error) {
  if (!EnsureContext(error)) return nullptr;
  if (!UseContext()) {
    if (error != nullptr) *error = "the OpenGL context could not be made current";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // The device has no near and far planes: z only feeds the depth test.
  impl->depthClamp = EnableDepthClamp();
  // The flag has to agree with depthInShader, which Draw sets from the same depthClamp, because
  // the fragment shader then expects z from this vertex shader.
  impl->vertexShader = Compile(GL_VERTEX_SHADER, VertexSource(!impl->depthClamp), error);
  if (impl->vertexShader == 0) return nullptr;
  glGenVertexArrays(1, &impl->vao);
  // The array object must be bound before the attribute calls, which store their layout in it
  // along with the buffer bound at that moment. Both stay bound afterwards, and Draw relies on
  // that.
  glBindVertexArray(impl->vao);
  glGenBuffers(1, &impl->vbo);
  glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
  const GLsizei stride = sizeof(GpuVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
  glEnableVertexAttribArray(1);
  // Not normalised, so each colour byte reaches the shader as 0 to 255 rather than 0 to 1, which
  // suits its integer arithmetic.
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(GpuVertex, diffuse)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(GpuVertex, specular)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                        reinterpret_cast<const void*>(offsetof(GpuVertex, u0)));
  glDisable(GL_CULL_FACE);  // culled by screen winding before the vertices are sent
  // GL enables dithering by default, and it could alter colours the shader has already quantised.
  glDisable(GL_DITHER);
  return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> i) : impl(std::move(i)) {}
// The body runs before impl is destroyed, so ~Impl sees whether the context is current and GL
// names can still be deleted.
Renderer::~Renderer() { impl->contextUsable = UseContext(); }

Figures& Renderer::GetFigures() { return impl->figures; }

void Renderer::Upload(const void* key, const raster::Target& t, bool color, bool depth) {
  if (!UseContext()) return;
  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return;
  // GL's default alignment of 4 would expect padded rows: three 16-bit pixels take 6 bytes, but GL
  // would step 8.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (color && t.color != nullptr) {
    const bool wide = t.format == raster::PixelFormat::X8R8G8B8;
    impl->BindForUpload(target->color);
    impl->SendColor(t);
    impl->figures.bytesUploaded += static_cast<uint64_t>(t.width) * t.height * (wide ? 4 : 2);
    impl->figures.targetBytesUploaded += static_cast<uint64_t>(t.width) * t.height * (wide ? 4 : 2);
  }
  if (depth && t.depth != nullptr) {
    impl->BindForUpload(target->depth);
    // GL counts row length in pixels, so depthPitch is in depth values, not bytes.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, t.depthPitch);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.width, t.height, GL_DEPTH_COMPONENT, GL_FLOAT,
                    t.depth);
    impl->figures.bytesUploaded += static_cast<uint64_t>(t.width) * t.height * 4;
    impl->figures.targetBytesUploaded += static_cast<uint64_t>(t.width) * t.height * 4;
  }
  // Pixel store settings outlast the call; a row length left here would skew the next upload that
  // expects tightly packed rows.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void Renderer::Download(const void* key, const raster::Target& t, bool color, bool depth) {
  if (!UseContext()) return;
  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  if (color && t.color != nullptr) {
    const bool wide = t.format == raster::PixelFormat::X8R8G8B8;
    impl->ReadColor(t);
    impl->figures.bytesRead += static_cast<uint64_t>(t.width) * t.height * (wide ? 4 : 2);
  }
  // Depth bytes are counted only when ReadDepth succeeds, since some contexts cannot read depth
  // back.
  if (depth && t.depth != nullptr && impl->ReadDepth(*target, t)) {
    impl->figures.bytesRead += static_cast<uint64_t>(t.width) * t.height * 4;
  }
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

void Renderer::Clear(const void* key, const raster::Target& t, int x1, int y1, int x2, int y2,
                     bool clearColor, uint32_t color, bool clearDepth, float z) {
  // The rectangle is half-open and clipped to the target, so x1 = -5, x2 = 10 clears columns 0 to
  // 9. An empty result returns before any GL call.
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
      // Packing first picks the 5-6-5 level to be stored; dividing by the channel's maximum lets
      // GL convert back to that same level, so green level 32 becomes 32/63 and is stored as 32.
      const uint16_t p = raster::Pack565(c, raster::NoDither().t[0][0]);
      glClearColor((p >> 11) / 31.0f, ((p >> 5) & 63) / 63.0f, (p & 31) / 31.0f, 1.0f);
    }
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (clearDepth && t.depth != nullptr) {
    // glClear obeys the depth write mask, so writing must be on even if the last draw turned it
    // off. The test itself does not affect a clear and keeps its recorded switch.
    impl->SetDepth(impl->depthOn == 1, impl->depthFunc, true);
#if ZORVAK_GL_ES
    glClearDepthf(z);
#else
    glClearDepth(z);
#endif
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  glEnable(GL_SCISSOR_TEST);
  glScissor(x1, y1, x2 - x1, y2 - y1);
  glClear(mask);
  glDisable(GL_SCISSOR_TEST);
}

void Renderer::Draw(const void* key, const raster::Target& t, const raster::DrawSpec& spec,
                    const TextureSource sources[kTextureStageCount], raster::Primitive type,
                    const raster::Vertex* vertices, int vertexCount, const uint16_t* indices,
                    int indexCount) {
  if (!vertices || vertexCount <= 0) return;
  if ((indices ? indexCount : vertexCount) < 3) return;
  // The software device's own resolution of the states gives the stages, textures and factors.
  const raster::SpanContext& context = spec.context;
  const raster::SpanKey& spanKey = spec.key;
  impl->Expand(spec.assembly, t.width, t.height, type, vertices, vertexCount, indices, indexCount);
  if (impl->scratch.empty()) return;
  if (!UseContext()) return;

  GpuTarget* target = impl->EnsureTarget(key, t);
  if (target == nullptr) return;
  const bool narrow = t.format == raster::PixelFormat::R5G6B5;
  Quantise quantise = Quantise::kNone;
  if (narrow) {
    // The table is recognised by address, not content: a copy of the ordered table would be
    // treated as nearest.
    quantise = context.dither == &raster::OrderedDither() ? Quantise::kOrdered : Quantise::kNearest;
  }
  // A 16-bit target blends in the shader, so the blended colour is quantised as the software
  // device quantises it; GL's own blending would round it instead.
  const bool shaderBlend = narrow && spanKey.blend;
  ProgramKey programKey = MakeProgramKey(context, spanKey.specular, quantise, shaderBlend);
  // MakeProgramKey does not take this flag, so it must be set before ProgramFor looks the key up.
  programKey.depthInShader = !impl->depthClamp;
  Program* program = impl->ProgramFor(programKey);
  if (program == nullptr) return;
  if (impl->boundProgram != program->id) {
    glUseProgram(program->id);
    impl->boundProgram = program->id;
    impl->Change();
  }
  impl->Viewport(*target);
  // Uniforms belong to the program in use, and draws with different targets or textures can share
  // one, so they are set again for each draw after glUseProgram.
  glUniform2f(program->targetSize, static_cast<float>(t.width), static_cast<float>(t.height));
  for (int s = 0; s < context.stageCount; ++s) {
    if (programKey.fetch[s] == raster::TexFetch::kNone) continue;
    const raster::Texture& texture = *spec.textures[s];
    GpuTexture& g = impl->EnsureTexture(texture, sources[s]);
    // Stage s owns units 2s and 2s + 1, texels then lookup, so stage 1 uses units 2 and 3.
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
    // Sorting comes before the upload because the layers' offsets refer to the vertices as
    // uploaded. It also drops triangles that cover no pixel, which can leave nothing to draw.
    impl->SortIntoLayers(t.width, t.height);
    if (impl->scratch.empty()) return;
  }
  const size_t bytes = impl->scratch.size() * sizeof(GpuVertex);
  // Doubling leaves room to grow: 900 vertices need 36000 bytes and make the store 72000, which
  // later draws keep until one needs more.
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
    // Layers count triangles and GL counts vertices: first 10 and count 4 draw 12 vertices from
    // vertex 30.
    glDrawArrays(GL_TRIANGLES, static_cast<GLint>(3 * layer.first),
                 static_cast<GLsizei>(3 * layer.count));
    ++impl->figures.drawCalls;
  }
}

// The colour name is good only until the next SwapColor, which moves textures between targets, so
// ask again after a swap.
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
  // Only texture names change hands and no pixels are copied. Each framebuffer still refers to its
  // old texture until the loop below attaches the new one.
  std::swap(a->color, b->color);
  for (GpuTarget* t : {a, b}) {
    impl->BindFbo(t->fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->color, 0);
  }
  return true;
}

void Renderer::ForgetBindings() {
  Impl& i = *impl;
  // These values match no real binding or switch, so the next comparison fails and the GL call is
  // made. Zero would not do, as it is a valid binding.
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
    // Deleting GL names needs the context current; otherwise only the record is dropped.
    if (current) impl->DeleteTarget(it->second);
    impl->targets.erase(it);
  }
  if (auto it = impl->textures.find(key); it != impl->textures.end()) {
    if (current) impl->DeleteTexture(it->second);
    impl->textures.erase(it);
  }
}

}  // namespace gl
