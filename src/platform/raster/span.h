// The state of one draw resolved for the span routines, and the choice of routine.
#pragma once

#include <cstdint>

#include "platform/raster/pixel.h"
#include "platform/raster/setup.h"

namespace raster {

enum class DepthMode : uint8_t { kOff, kLessEqualWrite, kLessEqualTest, kAlwaysWrite, kGeneral };
enum class TexFetch : uint8_t { kNone, kPoint16, kLinear16, kPoint8, kLinear8 };

// What a one-stage draw's colour operation comes to, where it is one of the few the fast routines
// compute on whole pixels (kOther: the combiner as the context gives it).
enum class ColorOp : uint8_t { kOther, kModulate, kAdd, kDiffuse };

// The blend factors as a pair the fast routines compute on whole pixels (kFactors: any other pair,
// weighted as the context gives it).
enum class BlendOp : uint8_t { kFactors, kAdd, kAddAlpha, kAlpha, kSourceColor, kScaleAlpha };

// A bound texture as a stage samples it.
struct StageTexture {
  const uint8_t* pixels;
  int pitch;
  int width, height;
  const uint32_t* lookup;              // 16-bit decoding table or the palette
  const uint32_t* texels;              // decoded texels (width per row), or null
  uint32_t alphaOr;                    // forced into every texel (P8 has no alpha of its own)
  float scaleU, scaleV;                // size * sub-texel scale
  int belowU, aboveU, belowV, aboveV;  // index taken for -1 and size (wrap or clamp)
  bool wrap;
  TexFetch fetch;
  int uAttribute, vAttribute;  // which coordinate pair
};

// A stage's colour or alpha: m * arg1 * arg2 + p1 * arg1 + p2 * arg2, saturated. The arguments
// index {diffuse, current, texture}.
struct Combiner {
  int arg1, arg2;
  int m, p1, p2;
};

struct StageCombine {
  Combiner color, alpha;
};

// Blend factor per channel: k0 * 255 + k1 * source channel + k2 * source alpha.
struct BlendFactor {
  int k0, k1, k2;
};

struct SpanContext {
  Target target;
  int stageCount;  // stages combined (0 = diffuse passes through)
  StageCombine stages[kTextureStageCount];
  StageTexture textures[kTextureStageCount];
  BlendFactor source, dest;
  int depthMask;  // bit 0 less, bit 1 equal, bit 2 greater
  bool depthWrite;
  const DitherTable* dither;
};

// Draws rows yFrom..yTo (inclusive) of a set-up triangle: each row's covered columns within the
// target, as RowSpan gives them.
using SpanFn = void (*)(const SpanContext&, const TriangleSetup&, int yFrom, int yTo);

struct SpanKey {
  PixelFormat target;
  DepthMode depth;
  TexFetch tex0;
  bool general;  // a second stage, or any depth comparison: the complete routine
  bool blend;
  bool specular;
  bool texels;  // every texture sampled has decoded texels: the SIMD routines may run
  TexFetch tex1 = TexFetch::kNone;      // the second stage's fetch, where there is one
  bool lightMap = false;                // the stages' colours as IsLightMap tells
  ColorOp colorOp = ColorOp::kOther;    // one stage: its colour operation, as ColorOpOf tells
  BlendOp blendOp = BlendOp::kFactors;  // blended: the factors, as BlendOpOf tells
};

// Whether a draw's two stages give texture times diffuse, then twice the second texture times
// that (a light map over a lit texture, as the scene's walls): a combination with routines of its
// own. The alpha combiners may be any.
bool IsLightMap(const SpanContext& context);

// The colour operation of a draw of one stage (kOther unless it is one of the ColorOps): the first
// stage's colour combiner, with the texture read as opaque white where the stage has none. Of two
// stages, kAdd where the first is texture times diffuse and the second adds its texture.
ColorOp ColorOpOf(const SpanContext& context);

// The blend factors of a blended draw as a BlendOp (kFactors unless they are one of its pairs).
BlendOp BlendOpOf(const SpanContext& context);

// The routine for a draw: SIMD of the width SpanWidth() gives where the key allows, else scalar.
SpanFn SelectSpan(const SpanKey& key);
SpanFn SelectScalarSpan(const SpanKey& key);
// The table of one SIMD width (4 or 8); null where the processor lacks it.
SpanFn SelectSimdSpan4(const SpanKey& key);
SpanFn SelectSimdSpan8(const SpanKey& key);

// A draw as the rasterizer takes it, resolved by the device from its state block.
struct DrawSpec {
  SpanContext context;
  SpanKey key;
  Assembly assembly;
  const Texture* textures[kTextureStageCount];  // as bound (null: none), for who draws from them
};

// Draws a list, strip or fan into spec.context.target. indices may be null (vertices in order);
// count is the number of vertices (or indices) that make up the primitive.
void Draw(const DrawSpec& spec, Primitive type, const Vertex* vertices, int vertexCount,
          const uint16_t* indices, int indexCount);

}  // namespace raster
