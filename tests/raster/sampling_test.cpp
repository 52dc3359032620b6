// Texel addressing and filtering, the wrap seam, perspective-correct interpolation.
#include <cmath>

#include "raster/canvas.h"

namespace raster::testing {
namespace {

// Four texels of distinct colours in a row.
const std::vector<uint32_t> kRow = {0xFF000000, 0xFF400000, 0xFF800000, 0xFFC00000};

DrawState Sampling(DWORD filter, DWORD address) {
  DrawState s = Plain();
  DWORD* ts = s.stages[0].values;
  ts[D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  ts[D3DTSS_MAGFILTER] = filter;
  ts[D3DTSS_MINFILTER] = filter;
  ts[D3DTSS_ADDRESS] = address;
  return s;
}

// One row of pixels whose u runs from u0 at x = -0.5 to u1 at x = width - 0.5.
std::vector<int> RedRow(const DrawState& s, const Texture& t, int width, float u0, float u1) {
  Canvas canvas(width, 1);
  DrawState state = s;
  state.textures[0] = &t;
  const float x1 = width - 0.5f;
  canvas.Draw(state, D3DPT_TRIANGLESTRIP,
              {V(-0.5f, -0.5f, ~0u, u0, 0.5f), V(x1, -0.5f, ~0u, u1, 0.5f),
               V(-0.5f, 0.5f, ~0u, u0, 0.5f), V(x1, 0.5f, ~0u, u1, 0.5f)});
  std::vector<int> red;
  for (int x = 0; x < width; ++x) red.push_back(static_cast<int>((canvas.At(x, 0) >> 16) & 0xFF));
  return red;
}

TEST(Sampling, PointTakesTheTexelUnderTheSample) {
  const TestTexture t = TestTexture::P8(4, 1, {0, 1, 2, 3}, kRow);
  EXPECT_EQ(RedRow(Sampling(D3DTFG_POINT, D3DTADDRESS_WRAP), t.texture, 8, 0, 1),
            (std::vector<int>{0, 0, 0x40, 0x40, 0x80, 0x80, 0xC0, 0xC0}));
}

TEST(Sampling, LinearIsExactAtTexelCentresAndBlendsBetween) {
  const TestTexture t = TestTexture::P8(4, 1, {0, 1, 2, 3}, kRow);
  // Pixel centres on texel centres.
  EXPECT_EQ(RedRow(Sampling(D3DTFG_LINEAR, D3DTADDRESS_WRAP), t.texture, 4, 0, 1),
            (std::vector<int>{0, 0x40, 0x80, 0xC0}));
  // Two pixels per texel: samples a quarter texel either side of the centres.
  const std::vector<int> wrap =
      RedRow(Sampling(D3DTFG_LINEAR, D3DTADDRESS_WRAP), t.texture, 8, 0, 1);
  const std::vector<int> clamp =
      RedRow(Sampling(D3DTFG_LINEAR, D3DTADDRESS_CLAMP), t.texture, 8, 0, 1);
  const std::vector<int> inner = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0};
  for (int x = 1; x < 7; ++x) {
    EXPECT_NEAR(wrap[x], inner[x - 1], 1) << x;
    EXPECT_EQ(wrap[x], clamp[x]) << x;
  }
  EXPECT_NEAR(wrap[0], 0.75 * 0 + 0.25 * 0xC0, 1);  // wraps to the last texel
  EXPECT_NEAR(wrap[7], 0.75 * 0xC0 + 0.25 * 0, 1);
  EXPECT_EQ(clamp[0], 0);  // holds the edge texel
  EXPECT_EQ(clamp[7], 0xC0);
}

TEST(Sampling, WrapRepeatsClampHoldsTheEdge) {
  const TestTexture t = TestTexture::P8(4, 1, {0, 1, 2, 3}, kRow);
  // u from -1 to 2 over 12 pixels: one texel per pixel.
  const std::vector<int> wrap =
      RedRow(Sampling(D3DTFG_POINT, D3DTADDRESS_WRAP), t.texture, 12, -1, 2);
  const std::vector<int> clamp =
      RedRow(Sampling(D3DTFG_POINT, D3DTADDRESS_CLAMP), t.texture, 12, -1, 2);
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(wrap[x], (x % 4) * 0x40) << x;
    EXPECT_EQ(clamp[x], x < 4 ? 0 : (x < 8 ? (x - 4) * 0x40 : 0xC0)) << x;
  }
}

TEST(Sampling, WrapStatesTakeTheShorterWayRound) {
  const TestTexture t = TestTexture::P8(
      4, 4, std::vector<uint8_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, kRow);
  // u from 0.875 to 0.125: the short way passes through 1.0 (texels 3, 0), the long way back
  // through 0.5.
  const std::vector<int> longWay = {0xC0, 0x80, 0x40, 0x00};
  const std::vector<int> shortWay = {0xC0, 0xC0, 0x00, 0x00};
  struct WrapCase {
    DWORD wrapU, wrap0;
    bool wraps;
  };
  const WrapCase cases[] = {
      {FALSE, 0, false}, {TRUE, 0, true}, {FALSE, D3DWRAP_U, true}, {FALSE, D3DWRAP_V, false}};
  for (const WrapCase& c : cases) {
    DrawState s = Sampling(D3DTFG_POINT, D3DTADDRESS_WRAP);
    s.renderStates[D3DRENDERSTATE_WRAPU] = c.wrapU;
    s.renderStates[D3DRENDERSTATE_WRAP0] = c.wrap0;
    EXPECT_EQ(RedRow(s, t.texture, 4, 0.875f, 0.125f), c.wraps ? shortWay : longWay)
        << c.wrapU << " " << c.wrap0;
  }
  // The same along v: a column whose v runs 0.875 -> 0.125 with WRAPV.
  const TestTexture column = TestTexture::P8(1, 4, {0, 1, 2, 3}, kRow);
  DrawState s = Sampling(D3DTFG_POINT, D3DTADDRESS_WRAP);
  s.renderStates[D3DRENDERSTATE_WRAPV] = TRUE;
  s.textures[0] = &column.texture;
  Canvas canvas(1, 4);
  canvas.Draw(s, D3DPT_TRIANGLESTRIP,
              {V(-0.5f, -0.5f, ~0u, 0.5f, 0.875f), V(0.5f, -0.5f, ~0u, 0.5f, 0.875f),
               V(-0.5f, 3.5f, ~0u, 0.5f, 0.125f), V(0.5f, 3.5f, ~0u, 0.5f, 0.125f)});
  const int expected[4] = {0xC0, 0xC0, 0x00, 0x00};
  for (int y = 0; y < 4; ++y) EXPECT_EQ((canvas.At(0, y) >> 16) & 0xFF, uint32_t(expected[y])) << y;
}

// The shorter way is measured from each triangle's first vertex, in a strip's odd triangles too:
// the strip draws as the list of its triangles each led by its own first vertex, not as the list
// led by the vertex its winding swap brings to the front.
TEST(Sampling, WrapMeasuresFromEachStripTrianglesFirstVertex) {
  const TestTexture t = TestTexture::P8(4, 1, {0, 1, 2, 3}, kRow);
  DrawState s = Sampling(D3DTFG_POINT, D3DTADDRESS_WRAP);
  s.renderStates[D3DRENDERSTATE_WRAPU] = TRUE;
  s.textures[0] = &t.texture;
  // Triangle 1 is vertices 1, 2, 3: from vertex 1 (u 0) vertex 3 stays at -0.45; from vertex 2
  // (u 0.45) it would move to 0.55.
  const Vertex v0 = V(-0.5f, -0.5f, ~0u, 0.1f), v1 = V(-0.5f, 1.5f, ~0u, 0.0f);
  const Vertex v2 = V(7.5f, -0.5f, ~0u, 0.45f), v3 = V(7.5f, 1.5f, ~0u, -0.45f);
  Canvas strip(8, 2), ownLead(8, 2), swappedLead(8, 2);
  strip.Draw(s, D3DPT_TRIANGLESTRIP, {v0, v1, v2, v3});
  ownLead.Draw(s, D3DPT_TRIANGLELIST, {v0, v1, v2, v1, v3, v2});
  swappedLead.Draw(s, D3DPT_TRIANGLELIST, {v0, v1, v2, v2, v1, v3});
  EXPECT_EQ(strip.Picture(), ownLead.Picture());
  EXPECT_NE(ownLead.Picture(), swappedLead.Picture()) << "the case no longer tells them apart";
}

TEST(Sampling, PerspectiveCorrectCoordinatesAndColours) {
  // 16 texels of rising red; the right edge is four times farther (rhw 0.25).
  std::vector<uint8_t> indices(16);
  std::vector<uint32_t> palette(16);
  for (int i = 0; i < 16; ++i) {
    indices[i] = static_cast<uint8_t>(i);
    palette[i] = 0xFF000000u | (static_cast<uint32_t>(i * 16) << 16);
  }
  const TestTexture t = TestTexture::P8(16, 1, indices, palette);
  DrawState s = Sampling(D3DTFG_POINT, D3DTADDRESS_CLAMP);
  s.textures[0] = &t.texture;
  s.stages[0].values[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
  s.stages[0].values[D3DTSS_ALPHAARG1] = D3DTA_DIFFUSE;  // diffuse alpha carries a colour ramp
  Canvas canvas(16, 1);
  const float far = 0.25f;
  canvas.Draw(
      s, D3DPT_TRIANGLESTRIP,
      {V(-0.5f, -0.5f, 0x00000000, 0, 0, 0.5f, 1), V(15.5f, -0.5f, 0xFF000000, 1, 0, 0.5f, far),
       V(-0.5f, 0.5f, 0x00000000, 0, 1, 0.5f, 1), V(15.5f, 0.5f, 0xFF000000, 1, 1, 0.5f, far)});
  for (int x = 0; x < 16; ++x) {
    const double f = (x + 0.5) / 16.0;  // screen fraction
    const double u = f * far / ((1 - f) + f * far);
    const uint32_t pixel = canvas.At(x, 0);
    EXPECT_EQ((pixel >> 16) & 0xFF, static_cast<uint32_t>(std::floor(u * 16)) * 16) << x;
    EXPECT_NEAR(static_cast<double>(pixel >> 24), u * 255.0, 1.0) << x;
  }
  // rhw 1.0 everywhere is screen-linear.
  Canvas flat(16, 1);
  flat.Draw(s, D3DPT_TRIANGLESTRIP,
            {V(-0.5f, -0.5f, 0, 0, 0), V(15.5f, -0.5f, 0xFF000000, 1, 0), V(-0.5f, 0.5f, 0, 0, 1),
             V(15.5f, 0.5f, 0xFF000000, 1, 1)});
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ((flat.At(x, 0) >> 16) & 0xFF, static_cast<uint32_t>(x * 16));
    EXPECT_NEAR(static_cast<double>(flat.At(x, 0) >> 24), (x + 0.5) / 16.0 * 255.0, 1.0) << x;
  }
}

TEST(Sampling, FirstStageCanReadTheSecondCoordinatePair) {
  const TestTexture t = TestTexture::P8(4, 1, {0, 1, 2, 3}, kRow);
  DrawState s = Sampling(D3DTFG_POINT, D3DTADDRESS_WRAP);
  s.stages[0].values[D3DTSS_TEXCOORDINDEX] = 1;
  s.textures[0] = &t.texture;
  Canvas canvas(4, 1);
  std::vector<Vertex> quad = Quad(-0.5f, -0.5f, 3.5f, 0.5f);
  for (Vertex& v : quad) {
    v.u1 = 1.0f - v.u0;  // the second pair runs right to left
    v.v1 = 0.5f;
  }
  canvas.Draw(s, D3DPT_TRIANGLELIST, quad);
  for (int x = 0; x < 4; ++x) EXPECT_EQ((canvas.At(x, 0) >> 16) & 0xFF, uint32_t((3 - x) * 0x40));
}

}  // namespace
}  // namespace raster::testing
