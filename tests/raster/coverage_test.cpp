// Which pixels a triangle covers: the fill rule, sub-pixel positions, culling, the guard band.
#include <cmath>

#include "raster/canvas.h"

namespace raster::testing {
namespace {

// Additive blending of a unit colour counts how often each pixel is drawn.
DrawState Counting() {
  DrawState s = Plain();
  s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
  s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
  s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ONE;
  return s;
}

constexpr uint32_t kOnce = 0xFF000001;

struct SpanCase {
  float x0, x1;
  int first, count;
};

TEST(FillRule, QuadEdgesTakeTopAndLeftPixelCentres) {
  const SpanCase cases[] = {
      {-0.5f, 7.5f, 0, 8},  // the full-width quad of the overlay, shifted by half a pixel
      {0.0f, 8.0f, 0, 8},   // centres on the left edge are in, on the right edge out
      {0.5f, 3.5f, 1, 3},
      {1.0f, 3.0f, 1, 2},
      {1.0625f, 3.0f, 2, 1},
      {0.99f, 3.01f, 1, 3},
      {2.0f, 2.0039f, 2, 1},  // one sub-pixel step wide still holds a
                              // centre
      {2.004f, 2.996f, 0, 0},
  };
  for (const SpanCase& c : cases) {
    Canvas canvas(8, 4);
    canvas.Draw(Counting(), D3DPT_TRIANGLELIST, Quad(c.x0, -0.5f, c.x1, 3.5f, kOnce));
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= c.first && x < c.first + c.count;
      for (int y = 0; y < 4; ++y)
        EXPECT_EQ(canvas.At(x, y) & 0xFF, inside ? 1u : 0u) << c.x0 << ".." << c.x1 << " x " << x;
    }
  }
}

TEST(FillRule, TopEdgeRowIsInBottomEdgeRowIsOut) {
  Canvas canvas(4, 8);
  canvas.Draw(Counting(), D3DPT_TRIANGLELIST, Quad(-0.5f, 2.0f, 3.5f, 5.0f, kOnce));
  for (int y = 0; y < 8; ++y) EXPECT_EQ(canvas.At(1, y) & 0xFF, (y >= 2 && y < 5) ? 1u : 0u) << y;
}

// A jittered grid of triangles that tiles the canvas: every pixel is drawn exactly once.
TEST(FillRule, SharedEdgesCoverEveryPixelOnce) {
  constexpr int kCells = 6, kSize = 48;
  std::vector<Vertex> grid;
  uint32_t seed = 12345;
  auto jitter = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 16) % 1000) / 1000.0f * 5.0f - 2.5f;
  };
  for (int j = 0; j <= kCells; ++j) {
    for (int i = 0; i <= kCells; ++i) {
      const bool edgeX = i == 0 || i == kCells, edgeY = j == 0 || j == kCells;
      const float x = -0.5f + i * (kSize / float(kCells)) + (edgeX ? 0 : jitter());
      const float y = -0.5f + j * (kSize / float(kCells)) + (edgeY ? 0 : jitter());
      grid.push_back(V(x, y, kOnce));
    }
  }
  std::vector<uint16_t> indices;
  for (int j = 0; j < kCells; ++j) {
    for (int i = 0; i < kCells; ++i) {
      const uint16_t a = static_cast<uint16_t>(j * (kCells + 1) + i), b = a + 1;
      const uint16_t c = static_cast<uint16_t>(a + kCells + 1), d = c + 1;
      // Alternate the diagonal and the vertex order so edges run both ways.
      if ((i + j) & 1) {
        indices.insert(indices.end(), {a, b, d, a, d, c});
      } else {
        indices.insert(indices.end(), {a, c, b, b, c, d});
      }
    }
  }
  Canvas canvas(kSize, kSize);
  canvas.Draw(Counting(), D3DPT_TRIANGLELIST, grid, indices);
  int wrong = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) wrong += (canvas.At(x, y) & 0xFF) != 1;
  EXPECT_EQ(wrong, 0);
}

TEST(FillRule, FanAroundACentreCoversOnce) {
  std::vector<Vertex> fan = {V(7.3f, 6.6f, kOnce)};
  for (int i = 0; i <= 12; ++i) {
    const float angle = static_cast<float>(i % 12) * 6.2831853f / 12.0f;
    fan.push_back(V(7.3f + 6.0f * std::cos(angle), 6.6f + 6.0f * std::sin(angle), kOnce));
  }
  Canvas canvas(16, 16);
  canvas.Draw(Counting(), D3DPT_TRIANGLEFAN, fan);
  int twice = 0, once = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      twice += (canvas.At(x, y) & 0xFF) > 1;
      once += (canvas.At(x, y) & 0xFF) == 1;
    }
  }
  EXPECT_EQ(twice, 0);
  EXPECT_GT(once, 80);  // about pi * 6^2 * 0.95 pixels
}

// Probe points inside each of two triangles tell which of them were drawn.
struct CullCase {
  const char* name;
  D3DPRIMITIVETYPE type;
  std::vector<Vertex> vertices;
  float probes[2][2];
  DWORD cull;
  bool drawn[2];
};

TEST(Culling, ByScreenWindingOnListsStripsAndFans) {
  // Clockwise on screen (y down): (0,0) (8,0) (0,8).
  const Vertex cw[3] = {V(0, 0), V(8, 0), V(0, 8)};
  const Vertex ccw[3] = {V(10, 0), V(10, 8), V(18, 0)};
  const std::vector<Vertex> list = {cw[0], cw[1], cw[2], ccw[0], ccw[1], ccw[2]};
  // Zigzag strip whose triangles are counter-clockwise only when the odd one is taken swapped.
  const std::vector<Vertex> strip = {V(0, 0), V(0, 8), V(8, 0), V(8, 8)};
  const std::vector<Vertex> stripCw = {V(0, 8), V(0, 0), V(8, 8), V(8, 0)};
  // Fan keeps the winding of its first triangle.
  const std::vector<Vertex> fan = {V(0, 0), V(8, 0), V(8, 8), V(0, 8)};
  const CullCase cases[] = {
      {"list none", D3DPT_TRIANGLELIST, list, {{2, 2}, {12, 2}}, D3DCULL_NONE, {true, true}},
      {"list cw", D3DPT_TRIANGLELIST, list, {{2, 2}, {12, 2}}, D3DCULL_CW, {false, true}},
      {"list ccw", D3DPT_TRIANGLELIST, list, {{2, 2}, {12, 2}}, D3DCULL_CCW, {true, false}},
      {"strip none", D3DPT_TRIANGLESTRIP, strip, {{2, 2}, {6, 6}}, D3DCULL_NONE, {true, true}},
      {"strip ccw", D3DPT_TRIANGLESTRIP, strip, {{2, 2}, {6, 6}}, D3DCULL_CCW, {false, false}},
      {"strip cw", D3DPT_TRIANGLESTRIP, strip, {{2, 2}, {6, 6}}, D3DCULL_CW, {true, true}},
      {"strip cw order, ccw",
       D3DPT_TRIANGLESTRIP,
       stripCw,
       {{2, 6}, {6, 2}},
       D3DCULL_CCW,
       {true, true}},
      {"strip cw order, cw",
       D3DPT_TRIANGLESTRIP,
       stripCw,
       {{2, 6}, {6, 2}},
       D3DCULL_CW,
       {false, false}},
      {"fan none", D3DPT_TRIANGLEFAN, fan, {{6, 2}, {2, 6}}, D3DCULL_NONE, {true, true}},
      {"fan ccw", D3DPT_TRIANGLEFAN, fan, {{6, 2}, {2, 6}}, D3DCULL_CCW, {true, true}},
      {"fan cw", D3DPT_TRIANGLEFAN, fan, {{6, 2}, {2, 6}}, D3DCULL_CW, {false, false}},
  };
  for (const CullCase& c : cases) {
    DrawState s = Plain();
    s.renderStates[D3DRENDERSTATE_CULLMODE] = c.cull;
    Canvas canvas(20, 10);
    canvas.Draw(s, c.type, c.vertices);
    for (int t = 0; t < 2; ++t) {
      const uint32_t pixel =
          canvas.At(static_cast<int>(c.probes[t][0]), static_cast<int>(c.probes[t][1]));
      EXPECT_EQ((pixel & 0xFFFFFF) != 0, c.drawn[t]) << c.name << " triangle " << t;
    }
  }
}

TEST(GuardBand, FarVerticesAreClippedAndNothingIsWrittenOutside) {
  Canvas canvas(16, 8);
  // One huge triangle that holds the whole target, vertices far beyond any 32-bit fixed range.
  canvas.Draw(Counting(), D3DPT_TRIANGLELIST,
              {V(-3.0e7f, -3.0e7f, kOnce), V(9.0e7f, -3.0e7f, kOnce), V(-3.0e7f, 9.0e7f, kOnce)});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(canvas.At(x, y) & 0xFF, 1u) << x << "," << y;
  // Partly outside within the band: clipped to the target by the spans.
  canvas.Draw(Counting(), D3DPT_TRIANGLELIST, Quad(-100.5f, -50.5f, 7.5f, 60.0f, kOnce));
  EXPECT_EQ(canvas.At(7, 7) & 0xFF, 2u);
  EXPECT_EQ(canvas.At(8, 0) & 0xFF, 1u);
  EXPECT_TRUE(canvas.Untouched());
}

TEST(GuardBand, BadVerticesAndIndicesDrawNothing) {
  Canvas canvas(8, 8);
  const float nan = std::nanf("");
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, {V(nan, 0), V(8, 0), V(0, 8)});
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, {V(0, 0), V(INFINITY, 0), V(0, 8)});
  // Index 3 is past the three vertices: that triangle is skipped, the other drawn.
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, {V(0, 0), V(8, 0), V(0, 8)}, {0, 1, 3, 5, 5, 5});
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, {V(0, 0), V(8, 0)});  // too few vertices
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(canvas.At(x, y) & 0xFFFFFF, 0u);
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, {V(0, 0), V(8, 0), V(0, 8)}, {5, 5, 5, 0, 1, 2});
  EXPECT_EQ(canvas.At(1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_TRUE(canvas.Untouched());
}

// The dither's pattern and the blend's read-back of a 16-bit target hang on each pixel's own
// place: any number of workers, each drawing its own rows, gives the bytes of one.
TEST(Determinism, DitheredBlendedDrawsGiveTheSameBytesOnEveryThreadCount) {
  auto render = [](int threads) {
    SetThreadCount(threads);
    Canvas canvas(67, 61, PixelFormat::R5G6B5);
    DrawState s = Counting();
    s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
    s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
    for (int k = 0; k < 3; ++k) {
      const float o = 3.0f * k;
      canvas.Draw(
          s, D3DPT_TRIANGLEFAN,
          {V(3.3f + o, 1.7f, 0x80FF2040, 0, 0, 0.5f, 0.7f), V(64.1f, 4.2f + o, 0x4020FF80),
           V(55.5f - o, 59.9f, 0xC0103070, 0, 0, 0.5f, 0.2f), V(1.0f, 42.0f - o, 0xFF808080)});
    }
    Finish();
    std::vector<uint16_t> raw;
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x) raw.push_back(canvas.Raw16(x, y));
    SetThreadCount(1);
    return raw;
  };
  const std::vector<uint16_t> one = render(1);
  for (int threads : {2, 3, 8}) EXPECT_EQ(render(threads), one) << threads << " threads";
}

}  // namespace
}  // namespace raster::testing
