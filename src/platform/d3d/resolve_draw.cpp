/*
 * Turns device state into the values the rasterizer works from. ResolveDraw checks the target,
 * then settles depth, texture stages, blending and triangle assembly, while small helpers map
 * Direct3D constants to combiners, factors and masks. The context holds the full values and the
 * key sums up their cases as enums and flags. Several key fields are derived from the context, so
 * they must be set after the stages and blend factors they read.
 */
#include "platform/d3d/draw_state.h"
#include "platform/raster/pixel.h"

namespace platform::d3d {
namespace {

using namespace raster;

constexpr int kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2;

// The low four bits select the source; modifier bits above them are dropped.
int ArgIndex(DWORD arg, int stage) {
  switch (arg & 0xF) {
    case D3DTA_TEXTURE:
      return kArgTexture;
    case D3DTA_CURRENT:
      return stage == 0 ? kArgDiffuse : kArgCurrent;  // stage 0's current is the diffuse colour
    default:
      return kArgDiffuse;
  }
}

// The operation becomes weights: m for the product of both arguments, p1 and p2 for each argument
// alone. MODULATE2X is thus m = 2, and ADD is p1 = p2 = 1 with no product.
Combiner MakeCombiner(DWORD op, DWORD arg1, DWORD arg2, int stage) {
  Combiner c{ArgIndex(arg1, stage), ArgIndex(arg2, stage), 0, 0, 0};
  switch (op) {
    case D3DTOP_SELECTARG2:
      c.p2 = 1;
      break;
    case D3DTOP_MODULATE:
      c.m = 1;
      break;
    case D3DTOP_MODULATE2X:
      c.m = 2;
      break;
    case D3DTOP_ADD:
      c.p1 = c.p2 = 1;
      break;
    default:
      c.p1 = 1;
      break;  // SELECTARG1 and anything unknown
  }
  return c;
}

// Weight 1 on the first argument alone hands the incoming colour on unchanged.
Combiner PassThrough(int stage) {
  const int current = stage == 0 ? kArgDiffuse : kArgCurrent;
  return {current, current, 0, 1, 0};
}

// An argument counts only if a weight reaches it: SELECTARG2 with the texture as its first
// argument needs no texture.
bool UsesTexture(const Combiner& c) {
  return ((c.m || c.p1) && c.arg1 == kArgTexture) || ((c.m || c.p2) && c.arg2 == kArgTexture);
}

// A P8 texture needs a palette to be read through, and X8R8G8B8 is not a texture format.
bool Usable(const Texture* t) {
  if (!t || !t->pixels || t->width <= 0 || t->height <= 0) return false;
  if (t->format == PixelFormat::P8) return t->palette != nullptr;
  return t->format != PixelFormat::X8R8G8B8;
}

StageTexture MakeStageTexture(const Texture& t, const DWORD* ts) {
  StageTexture s{};
  s.pixels = t.pixels;
  s.pitch = t.pitch;
  s.width = t.width;
  s.height = t.height;
  const bool eight = t.format == PixelFormat::P8;
  s.lookup = eight ? t.palette : TexelTable(t.format);
  s.texels = t.texels;
  s.alphaOr = eight ? 0xFF000000u : 0;
  // Coordinates are scaled to 256ths of a texel: with a width of 64, u = 1.0 becomes 16384.
  s.scaleU = static_cast<float>(t.width) * 256.0f;
  s.scaleV = static_cast<float>(t.height) * 256.0f;
  s.wrap = ts[D3DTSS_ADDRESS] != D3DTADDRESS_CLAMP;
  // Replacement columns for a neighbour that falls off an edge. At width 64, wrapping turns -1
  // into 63 and 64 into 0; clamping gives 0 and 63.
  s.belowU = s.wrap ? t.width - 1 : 0;
  s.aboveU = s.wrap ? 0 : t.width - 1;
  s.belowV = s.wrap ? t.height - 1 : 0;
  s.aboveV = s.wrap ? 0 : t.height - 1;
  // Without mipmaps the magnification filter stands for both; the demo sets them alike.
  const bool linear = ts[D3DTSS_MAGFILTER] == D3DTFG_LINEAR;
  s.fetch = eight ? (linear ? TexFetch::kLinear8 : TexFetch::kPoint8)
                  : (linear ? TexFetch::kLinear16 : TexFetch::kPoint16);
  return s;
}

// The three numbers weigh a constant 1, the source colour and the source alpha. INVSRCALPHA is {1,
// 0, -1}, so an alpha of 0.25 gives a factor of 0.75.
BlendFactor FactorOf(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return {0, 0, 0};
    case D3DBLEND_SRCCOLOR:
      return {0, 1, 0};
    case D3DBLEND_INVSRCCOLOR:
      return {1, -1, 0};
    case D3DBLEND_SRCALPHA:
      return {0, 0, 1};
    case D3DBLEND_INVSRCALPHA:
      return {1, 0, -1};
    default:
      return {1, 0, 0};  // ONE
  }
}

// Bits: 1 less, 2 equal, 4 greater.
int DepthMaskOf(DWORD func) {
  switch (func) {
    case D3DCMP_NEVER:
      return 0;
    case D3DCMP_LESS:
      return 1;
    case D3DCMP_EQUAL:
      return 2;
    case D3DCMP_GREATER:
      return 4;
    case D3DCMP_NOTEQUAL:
      return 5;
    case D3DCMP_GREATEREQUAL:
      return 6;
    case D3DCMP_ALWAYS:
      return 7;
    default:
      return 3;  // LESSEQUAL
  }
}

}  // namespace

bool ResolveDraw(const raster::Target& target, const DrawState& state, raster::DrawSpec& spec) {
  using namespace raster;
  SpanContext& c = spec.context;
  SpanKey& key = spec.key;
  // Both refusals come before the spec is touched, so on false it still holds what the caller had
  // in it.
  if (!target.color || target.width <= 0 || target.height <= 0) return false;
  if (target.format != PixelFormat::R5G6B5 && target.format != PixelFormat::X8R8G8B8) return false;
  const DWORD* rs = state.renderStates;
  c = SpanContext{};
  c.target = target;
  key = SpanKey{target.format, DepthMode::kOff, TexFetch::kNone, false, false, false, true};

  const bool depthOn = target.depth && rs[D3DRENDERSTATE_ZENABLE] != FALSE;
  c.depthWrite = depthOn && rs[D3DRENDERSTATE_ZWRITEENABLE] != FALSE;
  c.depthMask = depthOn ? DepthMaskOf(rs[D3DRENDERSTATE_ZFUNC]) : 7;
  // A test that always passes and writes nothing has no effect, so it takes the same path as no
  // depth buffer.
  if (!depthOn || (c.depthMask == 7 && !c.depthWrite)) {
    key.depth = DepthMode::kOff;
  } else if (c.depthMask == 3) {
    key.depth = c.depthWrite ? DepthMode::kLessEqualWrite : DepthMode::kLessEqualTest;
  } else if (c.depthMask == 7) {
    key.depth = DepthMode::kAlwaysWrite;
  } else {
    key.depth = DepthMode::kGeneral;
  }

  c.stageCount = 0;
  for (int s = 0; s < kTextureStageCount; ++s) {
    const DWORD* ts = state.stages[s].values;
    // The first disabled stage ends the chain, even if later stages are set up.
    if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    StageCombine& sc = c.stages[s];
    sc.color = MakeCombiner(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], s);
    sc.alpha =
        ts[D3DTSS_ALPHAOP] == D3DTOP_DISABLE
            ? PassThrough(s)
            : MakeCombiner(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], s);
    const Texture* texture = state.textures[s];
    const bool usable = Usable(texture);
    // The legacy MODULATE takes the diffuse alpha when the texture has none of its own, while stage
    // 0 is still the one it set.
    if (s == 0 && state.legacyStageZero &&
        rs[D3DRENDERSTATE_TEXTUREMAPBLEND] == D3DTBLEND_MODULATE &&
        ts[D3DTSS_ALPHAOP] == D3DTOP_SELECTARG1 && (ts[D3DTSS_ALPHAARG1] & 0xF) == D3DTA_TEXTURE &&
        !(usable && FormatHasAlpha(texture->format))) {
      sc.alpha = PassThrough(0);
    }
    StageTexture& st = c.textures[s];
    if (usable && (UsesTexture(sc.color) || UsesTexture(sc.alpha))) {
      st = MakeStageTexture(*texture, ts);
      // Stays true only while each texture actually sampled has a texels pointer; stages that
      // sample none do not count against it.
      key.texels = key.texels && st.texels != nullptr;
    } else {
      st = StageTexture{};  // reads as opaque white
      st.fetch = TexFetch::kNone;
    }
    // Any coordinate index other than 1 falls back to the first set.
    const bool second = ts[D3DTSS_TEXCOORDINDEX] == 1;
    st.uAttribute = second ? kU1 : kU0;
    st.vAttribute = second ? kV1 : kV0;
    c.stageCount = s + 1;
  }
  // With stage 0 disabled the diffuse colour passes through untextured. The count stays 0, which
  // keeps the key on its single-stage case.
  if (c.stageCount == 0) {
    c.stages[0] = {PassThrough(0), PassThrough(0)};
    c.textures[0] = StageTexture{};
    c.textures[0].uAttribute = kU0;
    c.textures[0].vAttribute = kV0;
  }
  key.tex0 = c.textures[0].fetch;
  key.general = c.stageCount > 1;
  key.tex1 = key.general ? c.textures[1].fetch : TexFetch::kNone;
  key.lightMap = key.general && IsLightMap(c);
  key.colorOp = ColorOpOf(c);

  c.source = FactorOf(rs[D3DRENDERSTATE_SRCBLEND]);
  c.dest = FactorOf(rs[D3DRENDERSTATE_DESTBLEND]);
  // ONE and ZERO just store the source, so blending is switched off and the target need not be
  // read for it.
  const bool replaces =
      rs[D3DRENDERSTATE_SRCBLEND] == D3DBLEND_ONE && rs[D3DRENDERSTATE_DESTBLEND] == D3DBLEND_ZERO;
  key.blend = rs[D3DRENDERSTATE_ALPHABLENDENABLE] != FALSE && !replaces;
  key.blendOp = key.blend ? BlendOpOf(c) : BlendOp::kFactors;
  key.specular = rs[D3DRENDERSTATE_SPECULARENABLE] != FALSE;
  // Dithering applies to the 16-bit target alone; the other case gets a table too, so the pointer
  // is set either way.
  c.dither = target.format == PixelFormat::R5G6B5 && rs[D3DRENDERSTATE_DITHERENABLE] != FALSE
                 ? &OrderedDither()
                 : &NoDither();

  const DWORD cull = rs[D3DRENDERSTATE_CULLMODE];
  spec.assembly.cull = cull == D3DCULL_CCW  ? Cull::kCounterClockwise
                       : cull == D3DCULL_CW ? Cull::kClockwise
                                            : Cull::kNone;
  spec.assembly.flat = rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
  // Wrapping can be asked for by the older per-axis state or by the WRAP0 bits; either is enough.
  spec.assembly.wrapU =
      rs[D3DRENDERSTATE_WRAPU] != FALSE || (rs[D3DRENDERSTATE_WRAP0] & D3DWRAP_U) != 0;
  spec.assembly.wrapV =
      rs[D3DRENDERSTATE_WRAPV] != FALSE || (rs[D3DRENDERSTATE_WRAP0] & D3DWRAP_V) != 0;
  // All stages are copied, including those past the first disabled one, and a slot may be null.
  for (int s = 0; s < kTextureStageCount; ++s) spec.textures[s] = state.textures[s];
  return true;
}

// Types other than strips and fans are treated as triangle lists.
raster::Primitive PrimitiveOf(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_TRIANGLESTRIP:
      return raster::Primitive::kTriangleStrip;
    case D3DPT_TRIANGLEFAN:
      return raster::Primitive::kTriangleFan;
    default:
      return raster::Primitive::kTriangleList;
  }
}

}  // namespace platform::d3d
