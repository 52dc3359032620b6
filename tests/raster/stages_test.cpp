// Texture stages, the legacy texture-map blends, specular, and texel decoding.
#include "raster/canvas.h"

namespace raster::testing {
namespace {

constexpr uint32_t kDiffuse = 0x80402010;
// A4R4G4B4 0x8C4F decodes to 0x88CC44FF (4 bits replicated).
constexpr uint16_t kTexel4444 = 0x8C4F;
constexpr uint32_t kTexel = 0x88CC44FF;

uint32_t DrawOne(const DrawState& state, uint32_t diffuse = kDiffuse, uint32_t specular = 0) {
  Canvas canvas(2, 2);
  std::vector<Vertex> quad = Quad(-0.5f, -0.5f, 1.5f, 1.5f, diffuse);
  for (Vertex& v : quad) v.specular = specular;
  canvas.Draw(state, D3DPT_TRIANGLELIST, quad);
  return canvas.At(1, 1);
}

int Mul(int a, int b) { return (a * b + 127) / 255; }

struct OpCase {
  const char* name;
  DWORD op, arg1, arg2;
  int (*expected)(int texture, int diffuse);
};

TEST(Stages, EveryOpAndArgumentOnStageZero) {
  const OpCase cases[] = {
      {"select texture", D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       [](int t, int) { return t; }},
      {"select diffuse", D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE,
       [](int, int d) { return d; }},
      {"select current", D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT,
       [](int, int d) { return d; }},
      {"modulate", D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       [](int t, int d) { return Mul(t, d); }},
      {"modulate 2x", D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT,
       [](int t, int d) { return std::min(255, 2 * Mul(t, d)); }},
      {"add", D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE,
       [](int t, int d) { return std::min(255, t + d); }},
  };
  const TestTexture texture = TestTexture::Sixteen(PixelFormat::A4R4G4B4, 1, 1, {kTexel4444});
  for (const OpCase& c : cases) {
    DrawState s = Plain();
    s.textures[0] = &texture.texture;
    DWORD* ts = s.stages[0].values;
    ts[D3DTSS_COLOROP] = c.op;
    ts[D3DTSS_COLORARG1] = c.arg1;
    ts[D3DTSS_COLORARG2] = c.arg2;
    ts[D3DTSS_ALPHAOP] = c.op;
    ts[D3DTSS_ALPHAARG1] = c.arg1;
    ts[D3DTSS_ALPHAARG2] = c.arg2;
    const Rgba t = Unpack(kTexel), d = Unpack(kDiffuse);
    const uint32_t expected = Pack(
        {c.expected(t.r, d.r), c.expected(t.g, d.g), c.expected(t.b, d.b), c.expected(t.a, d.a)});
    EXPECT_LE(ChannelDifference(DrawOne(s), expected), 1) << c.name;
  }
}

TEST(Stages, DisabledStageZeroAndUnboundTextures) {
  DrawState s = Plain();  // stage 0 disabled: the diffuse colour as it is
  EXPECT_EQ(DrawOne(s), kDiffuse);
  s = DefaultDrawState();  // modulate with no texture: white x diffuse
  s.renderStates[D3DRENDERSTATE_ZENABLE] = FALSE;
  s.renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
  s.renderStates[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATEALPHA;
  s.stages[0].values[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;  // texture alpha: white is opaque
  EXPECT_EQ(DrawOne(s), 0xFF402010u);
}

TEST(Stages, SecondStageUsesItsTextureCurrentAndSecondCoordinates) {
  // Stage 0: diffuse x texture A (point, left half red, right half green); stage 1 adds texture B
  // sampled with the second pair, which runs the other way.
  const TestTexture a = TestTexture::P8(2, 1, {0, 1}, {0xFF800000, 0xFF008000});
  const TestTexture b = TestTexture::P8(2, 1, {0, 1}, {0xFF000010, 0xFF000070});
  DrawState s = Plain();
  s.textures[0] = &a.texture;
  s.textures[1] = &b.texture;
  DWORD* t0 = s.stages[0].values;
  t0[D3DTSS_COLOROP] = D3DTOP_MODULATE;
  t0[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  t0[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
  DWORD* t1 = s.stages[1].values;
  t1[D3DTSS_TEXCOORDINDEX] = 1;
  t1[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  t1[D3DTSS_COLORARG2] = D3DTA_CURRENT;
  const DWORD ops[] = {D3DTOP_ADD, D3DTOP_MODULATE2X};
  for (DWORD op : ops) {
    t1[D3DTSS_COLOROP] = op;
    Canvas canvas(4, 1);
    std::vector<Vertex> quad = Quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF);
    for (Vertex& v : quad) {
      v.u1 = 1.0f - v.u0;
      v.v1 = v.v0;
    }
    canvas.Draw(s, D3DPT_TRIANGLELIST, quad);
    if (op == D3DTOP_ADD) {
      EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, 0x800070u);
      EXPECT_EQ(canvas.At(3, 0) & 0xFFFFFF, 0x008010u);
    } else {
      EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, 0u);  // red x blue-only texture
      EXPECT_LE(ChannelDifference(canvas.At(3, 0) & 0xFFFFFF, 0x000000u), 0);
    }
  }
  // Stage 1 disabled ends the cascade: stage 0's result stands.
  t1[D3DTSS_COLOROP] = D3DTOP_DISABLE;
  Canvas canvas(4, 1);
  canvas.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 3.5f, 0.5f));
  EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, 0x800000u);
}

struct LegacyCase {
  DWORD mode;
  bool textureAlpha;
  uint32_t expected;
};

TEST(Stages, LegacyTextureMapBlendsWithAndWithoutTextureAlpha) {
  // Texture colour 0xCC44FF; alpha 0x88 when the format has alpha. Diffuse 0x80402010.
  const TestTexture alpha = TestTexture::Sixteen(PixelFormat::A4R4G4B4, 1, 1, {kTexel4444});
  const TestTexture opaque = TestTexture::P8(1, 1, {7}, {0, 0, 0, 0, 0, 0, 0, 0x00CC44FF});
  const uint32_t modulated = (Mul(0xCC, 0x40) << 16) | (Mul(0x44, 0x20) << 8) | Mul(0xFF, 0x10);
  const uint32_t added = 0xFF64FF;  // 0xCC + 0x40 and 0xFF + 0x10 saturate
  const LegacyCase cases[] = {
      {D3DTBLEND_MODULATE, true, 0x88000000u | modulated},
      {D3DTBLEND_MODULATE, false, 0x80000000u | modulated},  // diffuse alpha
      {D3DTBLEND_MODULATEALPHA, true, (static_cast<uint32_t>(Mul(0x88, 0x80)) << 24) | modulated},
      {D3DTBLEND_MODULATEALPHA, false, 0x80000000u | modulated},
      {D3DTBLEND_ADD, true, 0x80000000u | added},
      {D3DTBLEND_ADD, false, 0x80000000u | added},
  };
  for (const LegacyCase& c : cases) {
    DrawState s = Plain();
    ApplyTextureMapBlend(s, c.mode);
    s.textures[0] = c.textureAlpha ? &alpha.texture : &opaque.texture;
    EXPECT_LE(ChannelDifference(DrawOne(s), c.expected), 1)
        << "mode " << c.mode << " alpha " << c.textureAlpha << " got " << std::hex << DrawOne(s);
  }
  // Without a texture the fade overlay's MODULATE takes its alpha from the diffuse colour.
  DrawState fade = Plain();
  ApplyTextureMapBlend(fade, D3DTBLEND_MODULATE);
  fade.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
  fade.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
  fade.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_SRCALPHA;
  Canvas canvas(2, 2);
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFC8C8C8));
  canvas.Draw(fade, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0x40000000));
  EXPECT_LE(ChannelDifference(canvas.At(0, 0) & 0xFFFFFF, 0x323232), 1);  // 200 x 64 / 255
}

// The legacy MODULATE's diffuse alpha for a texture without alpha holds only while stage 0 is the
// one it set: a later change to stage 0's operations or arguments ends it, setting it again brings
// it back.
TEST(Stages, LegacyModulateAlphaHoldsOnlyUntilStageZeroChanges) {
  const TestTexture opaque = TestTexture::P8(1, 1, {7}, {0, 0, 0, 0, 0, 0, 0, 0x00CC44FF});
  DrawState s = Plain();
  s.textures[0] = &opaque.texture;
  ApplyTextureMapBlend(s, D3DTBLEND_MODULATE);
  EXPECT_EQ(DrawOne(s) >> 24, 0x80u);  // the diffuse alpha
  // The same stage states, set one by one: the texture's own (opaque) alpha now.
  ApplyStageState(s, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  EXPECT_EQ(DrawOne(s) >> 24, 0xFFu);
  ApplyTextureMapBlend(s, D3DTBLEND_MODULATE);
  EXPECT_EQ(DrawOne(s) >> 24, 0x80u);
  ApplyStageState(s, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);   // another stage: no change
  ApplyStageState(s, 0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);  // not an operation or argument
  EXPECT_EQ(DrawOne(s) >> 24, 0x80u);
  ApplyStageState(s, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  EXPECT_EQ(DrawOne(s) >> 24, 0xFFu);
}

// Flat shading takes each triangle's first vertex: in a strip, triangle k's is vertex k, even for
// the odd triangles whose winding is turned round.
TEST(Shading, FlatTakesEachTrianglesFirstVertex) {
  DrawState s = Plain();
  s.renderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_FLAT;
  const std::vector<Vertex> strip = {V(-0.5f, -0.5f, 0xFFFF0000), V(-0.5f, 3.5f, 0xFF00FF00),
                                     V(7.5f, -0.5f, 0xFF0000FF), V(7.5f, 3.5f, 0xFFFFFFFF)};
  Canvas canvas(8, 4);
  canvas.Draw(s, D3DPT_TRIANGLESTRIP, strip);
  EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, 0xFF0000u);  // triangle 0: vertex 0
  EXPECT_EQ(canvas.At(7, 3) & 0xFFFFFF, 0x00FF00u);  // triangle 1: vertex 1
  Canvas list(8, 4);
  list.Draw(s, D3DPT_TRIANGLELIST, {strip[1], strip[2], strip[3]});
  EXPECT_EQ(list.At(7, 3) & 0xFFFFFF, 0x00FF00u);
}

TEST(Specular, AddedAfterTheStagesWhenEnabled) {
  DrawState s = Plain();
  EXPECT_EQ(DrawOne(s, 0xFF402010, 0xFF10F020) & 0xFFFFFF, 0x402010u);
  s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
  EXPECT_EQ(DrawOne(s, 0xFF402010, 0xFF10F020) & 0xFFFFFF, 0x50FF30u);  // green saturates
}

struct FormatCase {
  PixelFormat format;
  uint16_t texel;
  uint32_t expected;
};

TEST(Textures, EveryFormatDecodesToEightBitChannels) {
  const FormatCase cases[] = {
      {PixelFormat::X1R5G5B5, 0x7C1F, 0xFFFF00FF}, {PixelFormat::X1R5G5B5, 0x0210, 0xFF008484},
      {PixelFormat::R5G6B5, 0x07E0, 0xFF00FF00},   {PixelFormat::R5G6B5, 0x8410, 0xFF848284},
      {PixelFormat::A1R5G5B5, 0x7C00, 0x00FF0000}, {PixelFormat::A1R5G5B5, 0x801F, 0xFF0000FF},
      {PixelFormat::A4R4G4B4, 0x8C4F, 0x88CC44FF}, {PixelFormat::A4R4G4B4, 0x0F10, 0x00FF1100},
  };
  // Texture x white diffuse shows the texel itself, alpha included.
  DrawState s = Plain();
  DWORD* ts = s.stages[0].values;
  ts[D3DTSS_COLOROP] = D3DTOP_MODULATE;
  ts[D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
  for (const FormatCase& c : cases) {
    const TestTexture t = TestTexture::Sixteen(c.format, 1, 1, {c.texel});
    s.textures[0] = &t.texture;
    EXPECT_EQ(DrawOne(s, 0xFFFFFFFF), c.expected)
        << static_cast<int>(c.format) << " " << std::hex << c.texel;
  }
  // P8 takes the palette's colour; the palette's alpha byte is not texture alpha.
  const TestTexture p8 = TestTexture::P8(1, 1, {200}, std::vector<uint32_t>(256, 0x12345678));
  s.textures[0] = &p8.texture;
  EXPECT_EQ(DrawOne(s, 0xFFFFFFFF), 0xFF345678u);
}

}  // namespace
}  // namespace raster::testing
