/*
 * Writes the GLSL of the renderer's programs as text. A ProgramKey gathers the choices that alter
 * the code, its Text names the variant for the cache, and FragmentSource turns it into a main()
 * behind a shared set of helpers. Within the shader, colours are integers from 0 to 255 that pass
 * through the texture stages, specular, blending and quantising in that order. Whatever changes
 * between draws without altering the code, such as sizes and wrapping, is a uniform instead and
 * stays out of the key.
 */
#include "platform/gl/program_source.h"

#include <sstream>
#include <string>

#include "platform/gl/gl_api.h"

namespace gl {
namespace {

// The texel helpers every program shares; the per-stage code and main() follow them.
constexpr const char* kFragmentHeader = R"(
in vec4 vDiffuse;
in vec3 vSpecular;
in vec4 vUv;
out vec4 fragColor;
uniform usampler2D uIndex[2];
uniform usampler2D uLookup[2];
uniform ivec2 uSize[2];
uniform vec2 uScale[2];
uniform bool uWrap[2];
uniform int uDither[16];
uniform sampler2D uTarget;

int ToChannel(float v) {
  v = v > 0.0 ? (v < 255.0 ? v : 255.0) : 0.0;
  return int(v + 0.5);
}
float Address(bool wrap, float u) {
  if (wrap) return u - floor(u);
  return u > 0.0 ? (u < 1.0 ? u : 1.0) : 0.0;
}
ivec4 Fetch(usampler2D index, usampler2D lookup, int i, int j) {
  uint p = texelFetch(index, ivec2(i, j), 0).r;
  uint c = texelFetch(lookup, ivec2(int(p & 255u), int(p >> 8)), 0).r;
  return ivec4(int((c >> 16) & 255u), int((c >> 8) & 255u), int(c & 255u), int(c >> 24));
}
ivec4 Lerp(ivec4 a, ivec4 b, int f) { return (a * (256 - f) + b * f + 128) >> 8; }
ivec4 SamplePoint(usampler2D index, usampler2D lookup, ivec2 size, vec2 scale, bool wrap, vec2 uv) {
  float u = Address(wrap, uv.x), v = Address(wrap, uv.y);
  int i = int(u * scale.x) >> 8, j = int(v * scale.y) >> 8;
  if (i >= size.x) i = wrap ? 0 : size.x - 1;
  if (j >= size.y) j = wrap ? 0 : size.y - 1;
  return Fetch(index, lookup, i, j);
}
ivec4 SampleLinear(usampler2D index, usampler2D lookup, ivec2 size, vec2 scale, bool wrap, vec2 uv) {
  float u = Address(wrap, uv.x), v = Address(wrap, uv.y);
  int fu = int(u * scale.x) - 128, fv = int(v * scale.y) - 128;
  int i0 = fu >> 8, j0 = fv >> 8;
  int i1 = i0 + 1, j1 = j0 + 1;
  if (i0 < 0) i0 = wrap ? size.x - 1 : 0;
  if (j0 < 0) j0 = wrap ? size.y - 1 : 0;
  if (i1 >= size.x) i1 = wrap ? 0 : size.x - 1;
  if (j1 >= size.y) j1 = wrap ? 0 : size.y - 1;
  int wu = fu & 255, wv = fv & 255;
  ivec4 top = Lerp(Fetch(index, lookup, i0, j0), Fetch(index, lookup, i1, j0), wu);
  ivec4 bottom = Lerp(Fetch(index, lookup, i0, j1), Fetch(index, lookup, i1, j1), wu);
  return Lerp(top, bottom, wv);
}
int Mul255(int a, int b) {
  int t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}
int Apply(int m, int p1, int p2, int a1, int a2) { return min(m * Mul255(a1, a2) + p1 * a1 + p2 * a2, 255); }
ivec3 Destination() {
  ivec3 l = ivec3(round(texelFetch(uTarget, ivec2(gl_FragCoord.xy), 0).rgb * vec3(31.0, 63.0, 31.0)));
  return ivec3((l.r << 3) | (l.r >> 2), (l.g << 2) | (l.g >> 4), (l.b << 3) | (l.b >> 2));
}
int Factor(ivec3 k, int channel, int alpha) { return k.x * 255 + k.y * channel + k.z * alpha; }
int BlendChannel(ivec3 sk, ivec3 dk, int s, int d, int a) {
  return min((s * Factor(sk, s, a) + d * Factor(dk, s, a) + 127) / 255, 255);
}
)";

// "current" is the result of the stages so far, which before the first stage is the diffuse
// colour.
const char* ArgName(int arg) {
  switch (arg) {
    case 1:
      return "current";
    case 2:
      return "tex";
    default:
      return "diffuse";
  }
}

// Writes one channel's call of Apply, which computes m * arg1 * arg2 / 255 + p1 * arg1 + p2 *
// arg2, held to 255. So m, p1, p2 of 1, 0, 0 multiply the arguments, 0, 1, 0 picks the first and
// 0, 1, 1 adds them.
void Combine(std::ostringstream& out, const raster::Combiner& c, const char* channel) {
  out << "Apply(" << c.m << ", " << c.p1 << ", " << c.p2 << ", " << ArgName(c.arg1) << "."
      << channel << ", " << ArgName(c.arg2) << "." << channel << ")";
}

}  // namespace

// Must cover every field that FragmentSource branches on or prints, or two different shaders would
// share one cache entry. The combiner numbers are run together, so they tell keys apart reliably
// only while each is a single digit.
std::string ProgramKey::Text() const {
  std::ostringstream out;
  out << stageCount;
  for (int s = 0; s < stageCount; ++s) {
    for (const raster::Combiner& c : {stages[s].color, stages[s].alpha}) {
      out << ':' << c.arg1 << c.arg2 << c.m << c.p1 << c.p2;
    }
    out << ':' << static_cast<int>(fetch[s]) << secondPair[s];
  }
  out << '/' << specular << static_cast<int>(quantise);
  if (depthInShader) out << "/z";
  if (shaderBlend) {
    out << "/b" << source.k0 << ',' << source.k1 << ',' << source.k2 << ',' << dest.k0 << ','
        << dest.k1 << ',' << dest.k2;
  }
  return out.str();
}

// depthInShader is not set here and keeps its default, so a caller that needs it sets it on the
// result. Stages past stageCount are left at their defaults.
ProgramKey MakeProgramKey(const raster::SpanContext& context, bool specular, Quantise quantise,
                          bool shaderBlend) {
  ProgramKey key;
  key.stageCount = context.stageCount;
  for (int s = 0; s < context.stageCount; ++s) {
    key.stages[s] = context.stages[s];
    key.fetch[s] = context.textures[s].fetch;
    key.secondPair[s] = context.textures[s].uAttribute == raster::kU1;
  }
  key.specular = specular;
  key.quantise = quantise;
  key.shaderBlend = shaderBlend;
  // Without shader blending the factors do not affect the source, so they are left out and draws
  // that differ just in them share a program.
  if (shaderBlend) {
    key.source = context.source;
    key.dest = context.dest;
  }
  return key;
}

// The native line has no newline at its end, so the text appended to it must begin with one, as
// the raw strings here do.
const char* ShaderPreamble() {
#if ZORVAK_GL_ES
  return "#version 300 es\n"
         "precision highp float;\n"
         "precision highp int;\n"
         "precision highp sampler2D;\n"
         "precision highp usampler2D;\n";
#else
  return "#version 330 core";
#endif
}

// depthInShader must agree with the key of the fragment shader it is linked with, since vDepth has
// to be declared on both sides. Adding 0.5 puts whole coordinates on pixel centres: in a target
// 640 wide, x = 0 lands at 0.5 in the framebuffer. Rows are not flipped, so the top row of the
// screen is framebuffer row 0.
std::string VertexSource(bool depthInShader) {
  std::string source = std::string(ShaderPreamble()) + R"(
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aDiffuse;
layout(location = 2) in vec4 aSpecular;
layout(location = 3) in vec4 aUv;
uniform vec2 uTargetSize;
out vec4 vDiffuse;
out vec3 vSpecular;
out vec4 vUv;
)";
  if (depthInShader) source += "out vec2 vDepth;\n";
  source += R"(void main() {
  // aPosition.w is the vertex's rhw: as clip w = 1 / rhw, GL interpolates perspective-correctly.
  float w = 1.0 / aPosition.w;
  vec2 ndc = 2.0 * (aPosition.xy + 0.5) / uTargetSize - 1.0;
)";
  if (depthInShader) {
    // No plane may clip: z goes to the fragments as z * w and w, whose perspective-correct
    // interpolations divide to z interpolated across the screen, as GL interpolates depth.
    source += R"(  gl_Position = vec4(ndc * w, 0.0, w);
  vDepth = vec2(aPosition.z * w, w);
)";
  } else {
    // Clip space runs from -1 to 1 where the device's z runs from 0 to 1: z = 0.25 becomes -0.5,
    // which GL's default depth range maps back to 0.25.
    source += "  gl_Position = vec4(ndc * w, (2.0 * aPosition.z - 1.0) * w, w);\n";
  }
  // The swizzle exchanges the first and third components, so red and blue reach the fragment
  // shader under their own names.
  source += R"(  vDiffuse = aDiffuse.zyxw;
  vSpecular = aSpecular.zyx;
  vUv = aUv;
}
)";
  return source;
}

std::string FragmentSource(const ProgramKey& key) {
  std::ostringstream out;
  out << ShaderPreamble() << kFragmentHeader;
  if (key.depthInShader) out << "in vec2 vDepth;\n";
  out << "void main() {\n";
  out << "  ivec4 diffuse = ivec4(ToChannel(vDiffuse.r), ToChannel(vDiffuse.g), "
         "ToChannel(vDiffuse.b), ToChannel(vDiffuse.a));\n";
  out << "  ivec4 current = diffuse;\n";
  out << "  ivec4 tex;\n";
  for (int s = 0; s < key.stageCount; ++s) {
    const char* uv = key.secondPair[s] ? "vUv.zw" : "vUv.xy";
    // Both samplers count in 1/256 of a texel. A scaled coordinate of 640 is the middle of texel
    // 2: point sampling takes 640 >> 8 = 2, while linear first subtracts 128 and gets texel 2 with
    // weight 0 for its neighbour.
    switch (key.fetch[s]) {
      case raster::TexFetch::kPoint16:
      case raster::TexFetch::kPoint8:
        out << "  tex = SamplePoint(uIndex[" << s << "], uLookup[" << s << "], uSize[" << s
            << "], uScale[" << s << "], uWrap[" << s << "], " << uv << ");\n";
        break;
      case raster::TexFetch::kLinear16:
      case raster::TexFetch::kLinear8:
        out << "  tex = SampleLinear(uIndex[" << s << "], uLookup[" << s << "], uSize[" << s
            << "], uScale[" << s << "], uWrap[" << s << "], " << uv << ");\n";
        break;
      default:
        // With no texture, white leaves the other argument of a multiply unchanged, as Mul255(255,
        // 100) is 100.
        out << "  tex = ivec4(255);\n";
        break;
    }
    const raster::StageCombine& c = key.stages[s];
    // All channels go into one constructor, so each reads current as the previous stage left it.
    // Assigning them one by one would let later channels see new values.
    out << "  current = ivec4(";
    Combine(out, c.color, "r");
    out << ", ";
    Combine(out, c.color, "g");
    out << ", ";
    Combine(out, c.color, "b");
    out << ", ";
    Combine(out, c.alpha, "a");
    out << ");\n";
  }
  // Added after the last stage, so no stage can scale the highlight; alpha is left alone.
  if (key.specular) {
    out << "  current.rgb = min(current.rgb + ivec3(ToChannel(vSpecular.r), "
           "ToChannel(vSpecular.g), ToChannel(vSpecular.b)), ivec3(255));\n";
  }
  // Blends at 8 bits, before quantising, against the copy of the target in uTarget. That copy does
  // not see fragments of the same draw call, which is why overlapping triangles are sorted into
  // layers. With factors 0, 0, 1 and 1, 0, -1, source 200 over 100 at alpha 128 gives (200 * 128 +
  // 100 * 127 + 127) / 255 = 150.
  if (key.shaderBlend) {
    const raster::BlendFactor& sf = key.source;
    const raster::BlendFactor& df = key.dest;
    out << "  {\n    ivec3 sk = ivec3(" << sf.k0 << ", " << sf.k1 << ", " << sf.k2 << ");\n"
        << "    ivec3 dk = ivec3(" << df.k0 << ", " << df.k1 << ", " << df.k2 << ");\n"
        << "    ivec3 d = Destination();\n"
           "    current.rgb = ivec3(BlendChannel(sk, dk, current.r, d.r, current.a),\n"
           "                        BlendChannel(sk, dk, current.g, d.g, current.a),\n"
           "                        BlendChannel(sk, dk, current.b, d.b, current.a));\n  }\n";
  }
  switch (key.quantise) {
    case Quantise::kNone:
      out << "  fragColor = vec4(current) / 255.0;\n";
      break;
    case Quantise::kNearest:
    case Quantise::kOrdered: {
      if (key.quantise == Quantise::kNearest) {
        out << "  int t = 127;\n";
      } else {
        out << "  ivec2 p = ivec2(gl_FragCoord.xy);\n"
               "  int t = uDither[(p.y & 3) * 4 + (p.x & 3)];\n";
      }
      // Scales to 5-6-5 levels, t deciding how fractions round. Red 200 with t = 127 gives (6200 +
      // 127) / 255 = 24, and a threshold of 200 gives 25. Dividing by the same maxima lets the
      // target store exactly that level.
      out << "  ivec3 q = (current.rgb * ivec3(31, 63, 31) + t) / 255;\n"
             "  fragColor = vec4(vec3(q) / vec3(31.0, 63.0, 31.0), float(current.a) / 255.0);\n";
      break;
    }
  }
  // The quotient is the screen-linear z. Clamping it keeps a fragment beyond the range, writing
  // 1.3 as 1.0, where a clip plane would have cut it away.
  if (key.depthInShader) out << "  gl_FragDepth = clamp(vDepth.x / vDepth.y, 0.0, 1.0);\n";
  out << "}\n";
  return out.str();
}

}  // namespace gl
