// Clear, the stretching copy, the device's initial state.
#include "raster/canvas.h"

namespace raster::testing {
namespace {

// Checks colour and depth clears, the nearest-pixel stretching copy and the default draw state by
// reading back pixels, depths and state values. Clear goes through a Canvas target, while
// StretchCopy works on plain vectors with pitches in bytes. Copies of small numbered images are
// checked first, then larger rectangles are compared with an expected buffer computed in the test.
// The last tests read the state arrays and then draw with that state. Rectangles throughout
// include their left and top edges and exclude their right and bottom ones.
TEST(Clear, ColourAndDepthSeparatelyWithinTheClippedRectangle) {
  Canvas canvas(8, 6);
  Clear(canvas.target(), 2, 1, 20, 4, true, 0x11223344, false, 0.0f);
  EXPECT_EQ(canvas.At(2, 1), 0x11223344u);
  EXPECT_EQ(canvas.At(7, 3), 0x11223344u);
  EXPECT_EQ(canvas.At(1, 1), 0u);
  EXPECT_EQ(canvas.At(2, 4), 0u);
  EXPECT_EQ(canvas.Depth(3, 2), 1.0f);
  // Negative corners are clipped to 0, so columns and rows 0 to 2 get the depth. Pixel (2, 1) lies
  // in both rectangles and must keep its colour, as the colour flag is off here.
  Clear(canvas.target(), -5, -5, 3, 3, false, 0, true, 0.25f);
  EXPECT_EQ(canvas.Depth(2, 2), 0.25f);
  EXPECT_EQ(canvas.Depth(3, 2), 1.0f);
  EXPECT_EQ(canvas.At(2, 1), 0x11223344u);
  // The left edge 5 is beyond the right edge 2, so the rectangle is inverted.
  Clear(canvas.target(), 5, 5, 2, 2, true, 0xFFFFFFFF, true, 0.0f);  // empty: nothing
  EXPECT_TRUE(canvas.Untouched());

  Canvas narrow(4, 4, PixelFormat::R5G6B5);
  // Full red packs to 31 in the top five bits: 31 << 11 is 0xF800.
  Clear(narrow.target(), 0, 0, 4, 4, true, 0xFFFF0000, false, 0);
  EXPECT_EQ(narrow.Raw16(3, 3), 0xF800);
  EXPECT_TRUE(narrow.Untouched());
}

// Each pixel's value is its own index, y * w + x, so a copied value tells which source pixel it
// came from.
std::vector<uint32_t> Numbered(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint32_t>(i);
  return p;
}

TEST(StretchCopy, OneToOneIsExactAndACentredRectangleZooms) {
  const std::vector<uint32_t> source = Numbered(8, 8);
  const auto* src = reinterpret_cast<const uint8_t*>(source.data());
  std::vector<uint32_t> dest(64, 0);
  auto* dst = reinterpret_cast<uint8_t*>(dest.data());
  // The pitch of 32 is 8 pixels of 4 bytes; the final argument is the bytes per pixel.
  StretchCopy(dst, 32, 0, 0, 8, 8, src, 32, 0, 0, 8, 8, 4);
  EXPECT_EQ(dest, source);

  // The centre 4 x 4 over the whole 8 x 8: each source pixel becomes a 2 x 2 block.
  StretchCopy(dst, 32, 0, 0, 8, 8, src, 32, 2, 2, 6, 6, 4);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(dest[y * 8 + x], source[(2 + y / 2) * 8 + 2 + x / 2]);

  // A larger source shrinks, sampling at destination centres: columns 1, 3, 5, 7.
  std::vector<uint16_t> small(16, 0);
  std::vector<uint16_t> wide(64);
  for (int i = 0; i < 64; ++i) wide[i] = static_cast<uint16_t>(i);
  StretchCopy(reinterpret_cast<uint8_t*>(small.data()), 8, 0, 0, 4, 4,
              reinterpret_cast<const uint8_t*>(wide.data()), 16, 0, 0, 8, 8, 2);
  // Destination column 1 has its centre at 1.5, which doubles to source position 3.0, so column 3
  // is taken.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(small[y * 4 + x], (2 * y + 1) * 8 + 2 * x + 1);

  // The horizontal stretch: the left 1/10 widened over 640 columns.
  std::vector<uint32_t> line(640), out(640);
  for (int i = 0; i < 640; ++i) line[i] = static_cast<uint32_t>(i);
  StretchCopy(reinterpret_cast<uint8_t*>(out.data()), 2560, 0, 0, 640, 1,
              reinterpret_cast<const uint8_t*>(line.data()), 2560, 0, 0, 64, 1, 4);
  EXPECT_EQ(out[0], 0u);
  // The last centre, 639.5 / 10 = 63.95, rounds down to 63 and stays inside the 64 source columns.
  EXPECT_EQ(out[639], 63u);
  EXPECT_EQ(out[325], 32u);  // (325.5) / 10
  // Empty or inverted rectangles copy nothing.
  std::vector<uint32_t> keep(64, 7);
  StretchCopy(reinterpret_cast<uint8_t*>(keep.data()), 32, 4, 0, 2, 8, src, 32, 0, 0, 8, 8, 4);
  // Here the destination is valid but the source is empty: its left and right edges are both 3.
  StretchCopy(reinterpret_cast<uint8_t*>(keep.data()), 32, 0, 0, 8, 8, src, 32, 3, 0, 3, 8, 4);
  EXPECT_EQ(keep, std::vector<uint32_t>(64, 7));
}

// Every destination pixel against the rule itself, over rectangles that zoom a little (long runs
// of consecutive columns, a row now and then repeated), zoom a lot, shrink and keep the size,
// at every depth, with the destination's surroundings left alone.
TEST(StretchCopy, EveryShapeOfRectangleFollowsThePixelCentreRule) {
  struct Case {
    int bytes;
    int destW, destH, srcX1, srcY1, srcX2, srcY2;
  };
  // The last case spreads a single source column over 199 and drops one of 32 rows; the sixth
  // keeps the size.
  const Case cases[] = {{4, 200, 30, 2, 1, 197, 30},  {2, 200, 30, 0, 0, 190, 29},
                        {1, 200, 30, 5, 3, 198, 31},  {4, 200, 30, 50, 5, 90, 20},
                        {4, 60, 20, 0, 0, 197, 31},   {2, 200, 30, 0, 0, 200, 30},
                        {4, 199, 31, 100, 0, 101, 32}};
  const int sw = 200, sh = 32, margin = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bytes << " bytes, " << c.destW << " x " << c.destH
                                      << " from " << c.srcX1 << "," << c.srcY1);
    std::vector<uint8_t> source(static_cast<size_t>(sw) * sh * c.bytes);
    // i * 131 alone would repeat every 256 bytes; i / 7 shifts each repeat, so a copy from the
    // wrong place is likelier to show.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 131 + i / 7);
    // The margin is on both sides, so a row of 200 four-byte pixels takes 206 * 4 = 824 bytes.
    const int pitch = (c.destW + 2 * margin) * c.bytes;
    std::vector<uint8_t> dest(static_cast<size_t>(pitch) * (c.destH + 2 * margin), 0xEE);
    StretchCopy(dest.data(), pitch, margin, margin, margin + c.destW, margin + c.destH,
                source.data(), sw * c.bytes, c.srcX1, c.srcY1, c.srcX2, c.srcY2, c.bytes);
    std::vector<uint8_t> expected(dest.size(), 0xEE);
    const int64_t w = c.srcX2 - c.srcX1, h = c.srcY2 - c.srcY1;
    for (int64_t j = 0; j < c.destH; ++j) {
      for (int64_t i = 0; i < c.destW; ++i) {
        // This is the floor of (i + 0.5) * w / destW in whole numbers. In the first case w is 195:
        // column 0 gives 2 + 195 / 400 = 2, and column 199 gives 2 + 77805 / 400 = 196, the last
        // column before the exclusive edge 197.
        const int64_t x = c.srcX1 + (2 * i + 1) * w / (2 * c.destW);
        const int64_t y = c.srcY1 + (2 * j + 1) * h / (2 * c.destH);
        std::memcpy(&expected[static_cast<size_t>((margin + j) * pitch + (margin + i) * c.bytes)],
                    &source[static_cast<size_t>((y * sw + x) * c.bytes)],
                    static_cast<size_t>(c.bytes));
      }
    }
    // Comparing whole buffers also catches a write into the 0xEE margin.
    EXPECT_EQ(dest, expected);
  }
}

TEST(DrawState, CreationStateAndLegacyBlendSettings) {
  const DrawState s = DefaultDrawState();
  const DWORD* rs = s.renderStates;
  EXPECT_EQ(rs[D3DRENDERSTATE_ZENABLE], DWORD{TRUE});
  EXPECT_EQ(rs[D3DRENDERSTATE_ZFUNC], DWORD{D3DCMP_LESSEQUAL});
  EXPECT_EQ(rs[D3DRENDERSTATE_CULLMODE], DWORD{D3DCULL_CCW});
  EXPECT_EQ(rs[D3DRENDERSTATE_DESTBLEND], DWORD{D3DBLEND_ZERO});
  EXPECT_EQ(rs[D3DRENDERSTATE_SPECULARENABLE], DWORD{TRUE});
  EXPECT_EQ(rs[D3DRENDERSTATE_TEXTUREMAPBLEND], DWORD{D3DTBLEND_MODULATE});
  EXPECT_EQ(s.stages[0].values[D3DTSS_COLOROP], DWORD{D3DTOP_MODULATE});
  EXPECT_EQ(s.stages[0].values[D3DTSS_ALPHAOP], DWORD{D3DTOP_SELECTARG1});
  EXPECT_EQ(s.stages[1].values[D3DTSS_COLOROP], DWORD{D3DTOP_DISABLE});
  EXPECT_EQ(s.stages[1].values[D3DTSS_TEXCOORDINDEX], 1u);
  EXPECT_EQ(s.stages[1].values[D3DTSS_MAGFILTER], DWORD{D3DTFG_POINT});
  EXPECT_EQ(s.textures[0], nullptr);

  // A copy, so the legacy blend's changes to stage 0 leave the creation state in s as it was.
  DrawState legacy = s;
  ApplyTextureMapBlend(legacy, D3DTBLEND_ADD);
  EXPECT_EQ(legacy.renderStates[D3DRENDERSTATE_TEXTUREMAPBLEND], DWORD{D3DTBLEND_ADD});
  EXPECT_EQ(legacy.stages[0].values[D3DTSS_COLOROP], DWORD{D3DTOP_ADD});
  // This operation and the argument below work as a pair: selecting the second argument yields the
  // diffuse alpha only while that argument is diffuse.
  EXPECT_EQ(legacy.stages[0].values[D3DTSS_ALPHAOP], DWORD{D3DTOP_SELECTARG2});
  EXPECT_EQ(legacy.stages[0].values[D3DTSS_ALPHAARG2], DWORD{D3DTA_DIFFUSE});

  EXPECT_EQ(BytesPerPixel(PixelFormat::P8), 1);
  EXPECT_EQ(BytesPerPixel(PixelFormat::A4R4G4B4), 2);
  EXPECT_EQ(BytesPerPixel(PixelFormat::X8R8G8B8), 4);
}

// The device as created draws a Gouraud triangle with depth, CCW culling and specular.
TEST(DrawState, CreationStateDrawsAShadedTriangle) {
  Canvas canvas(8, 8);
  std::vector<Vertex> tri = {V(-0.5f, -0.5f, 0xFFFF0000), V(7.5f, -0.5f, 0xFF00FF00),
                             V(-0.5f, 7.5f, 0xFF0000FF)};
  tri[0].specular = 0xFF000010;
  canvas.Draw(DefaultDrawState(), D3DPT_TRIANGLELIST, tri);
  const Rgba corner = Unpack(canvas.At(0, 0));
  // Pixel (0, 0) is 0.5 from both legs of length 8, so the red vertex weighs 14/16, giving about
  // 223.
  EXPECT_GT(corner.r, 200);
  // The blue vertex weighs 1/16 and gives only about 16, so a larger value needs the specular
  // colour.
  EXPECT_GT(corner.b, 16);  // specular adds blue
  EXPECT_EQ(canvas.Depth(0, 0), 0.5f);
  // Still the cleared canvas depth, since the pixel lies beyond the long edge.
  EXPECT_EQ(canvas.Depth(7, 7), 1.0f);  // outside
  std::swap(tri[1], tri[2]);            // counter-clockwise: culled
  Canvas culled(8, 8);
  culled.Draw(DefaultDrawState(), D3DPT_TRIANGLELIST, tri);
  EXPECT_EQ(culled.At(0, 0), 0u);
}

}  // namespace
}  // namespace raster::testing
