// Depth test and write, blend factors, the 16-bit target with and without dither.
#include <algorithm>
#include <cmath>

#include "raster/canvas.h"

namespace raster::testing {
namespace {

// One setting of the depth states and the z of a second quad, drawn over a first one that left
// blue at depth 0.5. The case names the pixel's fate and the depth held afterwards.
struct DepthCase {
  DWORD enable, write, func;
  float z;
  bool visible;
  // Equals z only where depth is enabled, the test passes and writing is on; in the other cases
  // the first quad's 0.5 stays.
  float storedAfter;
};

// Colour and depth are checked apart, because a setting can let the pixel through and still leave
// the buffer alone: ALWAYS with writes off at z 0.9 shows red but keeps 0.5.
TEST(Depth, EverySettingTestsAndWritesAsStated) {
  const DepthCase cases[] = {
      {TRUE, TRUE, D3DCMP_LESSEQUAL, 0.4f, true, 0.4f},
      {TRUE, TRUE, D3DCMP_LESSEQUAL, 0.5f, true, 0.5f},
      {TRUE, TRUE, D3DCMP_LESSEQUAL, 0.6f, false, 0.5f},
      {TRUE, TRUE, D3DCMP_LESS, 0.5f, false, 0.5f},
      {TRUE, TRUE, D3DCMP_LESS, 0.4f, true, 0.4f},
      {TRUE, TRUE, D3DCMP_EQUAL, 0.5f, true, 0.5f},
      {TRUE, TRUE, D3DCMP_EQUAL, 0.4f, false, 0.5f},
      {TRUE, TRUE, D3DCMP_GREATER, 0.6f, true, 0.6f},
      {TRUE, TRUE, D3DCMP_GREATER, 0.5f, false, 0.5f},
      {TRUE, TRUE, D3DCMP_GREATEREQUAL, 0.5f, true, 0.5f},
      {TRUE, TRUE, D3DCMP_NOTEQUAL, 0.5f, false, 0.5f},
      {TRUE, TRUE, D3DCMP_NOTEQUAL, 0.7f, true, 0.7f},
      {TRUE, TRUE, D3DCMP_NEVER, 0.1f, false, 0.5f},
      {TRUE, TRUE, D3DCMP_ALWAYS, 0.9f, true, 0.9f},
      {TRUE, FALSE, D3DCMP_ALWAYS, 0.9f, true, 0.5f},
      {TRUE, FALSE, D3DCMP_LESSEQUAL, 0.4f, true, 0.5f},  // test kept, write dropped
      {TRUE, FALSE, D3DCMP_LESSEQUAL, 0.6f, false, 0.5f},
      {TRUE, FALSE, D3DCMP_GREATER, 0.6f, true, 0.5f},
      {FALSE, TRUE, D3DCMP_LESSEQUAL, 0.9f, true, 0.5f},  // neither test nor write
  };
  for (const DepthCase& c : cases) {
    Canvas canvas(4, 4);
    DrawState s = Plain();
    s.renderStates[D3DRENDERSTATE_ZENABLE] = TRUE;
    // This draw relies on the default compare and write states to let 0.5 replace the cleared 1.0,
    // since only ZENABLE has been set so far.
    canvas.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF0000FF, 0.5f));
    s.renderStates[D3DRENDERSTATE_ZENABLE] = c.enable;
    s.renderStates[D3DRENDERSTATE_ZWRITEENABLE] = c.write;
    s.renderStates[D3DRENDERSTATE_ZFUNC] = c.func;
    canvas.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFFFF0000, c.z));
    EXPECT_EQ(canvas.At(2, 1) & 0xFFFFFF, c.visible ? 0xFF0000u : 0x0000FFu)
        << "func " << c.func << " write " << c.write << " enable " << c.enable << " z " << c.z;
    // The floats are compared exactly, so a quad of constant z has to store that z without
    // interpolation error. The EQUAL and NOTEQUAL cases at 0.5 need the same exactness.
    EXPECT_EQ(canvas.Depth(2, 1), c.storedAfter) << "func " << c.func << " z " << c.z;
  }
}

TEST(Depth, ZIsScreenLinearAndNoBufferMeansNoTest) {
  Canvas canvas(8, 1);
  DrawState s = Plain();
  s.renderStates[D3DRENDERSTATE_ZENABLE] = TRUE;
  // z from 0 at x = -0.5 to 1 at x = 7.5, rhw varying (z ignores it).
  canvas.Draw(s, D3DPT_TRIANGLESTRIP,
              {V(-0.5f, -0.5f, 0xFFFFFFFF, 0, 0, 0, 1), V(7.5f, -0.5f, 0xFFFFFFFF, 0, 0, 1, 0.25f),
               V(-0.5f, 0.5f, 0xFFFFFFFF, 0, 0, 0, 1), V(7.5f, 0.5f, 0xFFFFFFFF, 0, 0, 1, 0.25f)});
  // The strip spans 8 units from -0.5, so the centre of pixel x lies (x + 0.5) / 8 along it: x = 3
  // gives 0.4375. Weighting z by the rhw values 1 and 0.25 would give about 0.163 there instead.
  for (int x = 0; x < 8; ++x) EXPECT_NEAR(canvas.Depth(x, 0), (x + 0.5f) / 8.0f, 1e-5f) << x;

  // The last argument leaves the target's depth pointer null while ZENABLE stays TRUE. NEVER would
  // reject each pixel if a test ran, so green shows that it was skipped.
  Canvas bare(4, 4, PixelFormat::X8R8G8B8, false);
  s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_NEVER;
  bare.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0xFF00FF00));
  EXPECT_EQ(bare.At(1, 1) & 0xFFFFFF, 0x00FF00u);
}

// Gives the factor in 0..255 for one channel. The caller passes the source's channel and alpha for
// both sides, since SRCCOLOR means the source even as the destination factor. The default branch
// stands for INVSRCALPHA, so a factor added to the list needs its own case here.
int FactorValue(DWORD factor, int channel, int alpha) {
  switch (factor) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_ONE:
      return 255;
    case D3DBLEND_SRCCOLOR:
      return channel;
    case D3DBLEND_INVSRCCOLOR:
      return 255 - channel;
    case D3DBLEND_SRCALPHA:
      return alpha;
    default:
      return 255 - alpha;
  }
}

TEST(Blend, EveryFactorPairSaturates) {
  const DWORD factors[] = {D3DBLEND_ZERO,        D3DBLEND_ONE,      D3DBLEND_SRCCOLOR,
                           D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA};
  const uint32_t source = 0x60C04010, dest = 0xFF3080F0;
  for (DWORD sf : factors) {
    for (DWORD df : factors) {
      // A fresh canvas for each pair keeps one blend's result from becoming the next one's
      // destination.
      Canvas canvas(2, 2);
      canvas.Draw(Plain(), D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 1.5f, 1.5f, dest));
      DrawState s = Plain();
      s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
      s.renderStates[D3DRENDERSTATE_SRCBLEND] = sf;
      s.renderStates[D3DRENDERSTATE_DESTBLEND] = df;
      canvas.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 1.5f, 1.5f, source));
      const Rgba src = Unpack(source), dst = Unpack(dest), out = Unpack(canvas.At(0, 0));
      const int sc[3] = {src.r, src.g, src.b}, dc[3] = {dst.r, dst.g, dst.b};
      const int oc[3] = {out.r, out.g, out.b};
      for (int k = 0; k < 3; ++k) {
        // With SRCALPHA and INVSRCALPHA, red is (192 * 96 + 48 * 159) / 255, about 102.2. With ONE
        // and ONE, blue is 16 + 240 = 256, which the minimum holds at 255 where a wrapping sum
        // would give 0.
        const double expected = std::min(
            255.0, (sc[k] * FactorValue(sf, sc[k], src.a) + dc[k] * FactorValue(df, sc[k], src.a)) /
                       255.0);
        // One level of tolerance leaves the rounding of the blend free.
        EXPECT_NEAR(oc[k], expected, 1.0) << "src " << sf << " dest " << df << " channel " << k;
      }
    }
  }
  // Blending off writes the source whatever the factors.
  Canvas canvas(2, 2);
  DrawState s = Plain();
  // The canvas is still black, so a blend with this factor would give black whatever the
  // destination factor; seeing the source proves the blend was bypassed.
  s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ZERO;
  canvas.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 1.5f, 1.5f, source));
  EXPECT_EQ(canvas.At(1, 1) & 0xFFFFFF, source & 0xFFFFFF);
}

TEST(Target16, WritesNearestWithoutDitherAndReadsBack565ForBlending) {
  Canvas canvas(8, 8, PixelFormat::R5G6B5);
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFFFF8000));
  // Green 0x80 is 128 * 63 / 255 = 31.6 in 6-bit steps, hence 32.
  EXPECT_EQ(canvas.Raw16(3, 3), (31 << 11) | (32 << 5));
  // Additive blend reads the stored 5-6-5 value back: 0x84 red (from 16) + 0x10 = 0x94 -> 18.
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFF840000));
  // The source factor keeps its default, and the expected 18 needs the source's 0x10 to count in
  // full.
  DrawState add = Plain();
  add.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
  add.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ONE;
  canvas.Draw(add, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFF100000));
  EXPECT_EQ(canvas.Raw16(5, 2) >> 11, 18);
  // Eight 16-bit pixels fill only four words of a row, so a 32-bit write would also show up in the
  // rest of the row.
  EXPECT_TRUE(canvas.Untouched());
}

// Triangles of one draw that overlap blend one over the other, each reading what the one before
// left and quantised again: the same as drawing them one by one.
TEST(Target16, OverlappingBlendedTrianglesOfOneDrawEachReadTheLast) {
  DrawState add = Plain();
  add.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
  add.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
  add.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
  add.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ONE;
  const std::vector<Vertex> quad = Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0x80234567);
  std::vector<Vertex> twice = quad;
  twice.insert(twice.end(), quad.begin(), quad.end());
  Canvas together(8, 8, PixelFormat::R5G6B5), apart(8, 8, PixelFormat::R5G6B5),
      once(8, 8, PixelFormat::R5G6B5);
  // All three start from the same background, so later differences come from the blended layers
  // alone.
  for (Canvas* c : {&together, &apart, &once}) {
    c->Draw(Plain(), D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 7.5f, 7.5f, 0xFF405060));
  }
  together.Draw(add, D3DPT_TRIANGLELIST, twice);
  apart.Draw(add, D3DPT_TRIANGLELIST, quad);
  apart.Draw(add, D3DPT_TRIANGLELIST, quad);
  once.Draw(add, D3DPT_TRIANGLELIST, quad);
  EXPECT_EQ(together.Picture(), apart.Picture());
  // Guards the check above: if the second layer changed nothing, equal pictures would not show
  // that it had read the first.
  EXPECT_NE(together.Picture(), once.Picture());
}

TEST(Target16, OrderedDitherMixesNeighbouringLevelsInA4x4Pattern) {
  // Grey 0x86 is 16.29 in 5-bit steps: rounding gives 16 everywhere, dithering mixes in 17.
  const int grey = 0x86;
  Canvas flat(8, 8, PixelFormat::R5G6B5), dithered(8, 8, PixelFormat::R5G6B5);
  DrawState s = Plain();
  const uint32_t color = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
  flat.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 7.5f, 7.5f, color));
  s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
  dithered.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 7.5f, 7.5f, color));
  double sum = 0;
  int levels[2] = {0, 0};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(flat.Raw16(x, y) >> 11, 16);
      const int r = dithered.Raw16(x, y) >> 11;
      // This has to be an ASSERT, as r - 16 indexes the two-element array just below.
      ASSERT_TRUE(r == 16 || r == 17) << r;
      levels[r - 16]++;
      sum += r;
      EXPECT_EQ(dithered.Raw16(x, y), dithered.Raw16(x & 3, y & 3));  // period 4
    }
  }
  EXPECT_GT(levels[1], 0);
  // The target is 134 * 31 / 255 = 16.29. Four or five pixels of each sixteen at 17 give 16.25 or
  // 16.31 and pass; three or six miss by more than 1/16.
  EXPECT_NEAR(sum / 64.0, grey * 31.0 / 255.0, 1.0 / 16.0);
}

// Over a 4 x 4 block the dither's levels average to the colour asked for, for every 8-bit level
// and both channel widths, to within half a sixteenth of a step: thresholds off the middle of
// their sixteenths would darken or lighten every dithered gradient.
TEST(Target16, OrderedDitherAveragesToTheColourAtEveryLevel) {
  DrawState s = Plain();
  s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
  double worst5 = 0.0, worst6 = 0.0;
  for (int grey = 0; grey < 256; ++grey) {
    Canvas block(4, 4, PixelFormat::R5G6B5);
    const uint32_t color = 0xFF000000u | (grey << 16) | (grey << 8) | grey;
    block.Draw(s, D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 3.5f, 3.5f, color));
    double r = 0.0, g = 0.0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        r += block.Raw16(x, y) >> 11;
        g += (block.Raw16(x, y) >> 5) & 0x3F;
      }
    }
    // A mean of 16 whole levels moves in steps of 1/16, so even the best pattern can be 1/32 off.
    // Grey 134 asks for 16.290 and can get 16.3125 at best.
    worst5 = std::max(worst5, std::fabs(r / 16.0 - grey * 31.0 / 255.0));
    worst6 = std::max(worst6, std::fabs(g / 16.0 - grey * 63.0 / 255.0));
  }
  // Half a sixteenth, and the 1/255 the integer thresholds may lose.
  EXPECT_LE(worst5, 1.0 / 32.0 + 1.0 / 255.0);
  EXPECT_LE(worst6, 1.0 / 32.0 + 1.0 / 255.0);
}

}  // namespace
}  // namespace raster::testing
