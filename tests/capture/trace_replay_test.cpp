// The replayer on traces written by hand: what each record does to the picture, the size
// override, and a clear error with the line for every kind of bad input.
#include "platform/capture/trace_replay.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using platform::capture::ReplaySize;
using platform::capture::ReplayTraceFile;
using platform::capture::ReplayTraceText;

// A 4 x 2 32-bit target: front with a blue top row and a green bottom row, back black, depth
// cleared.
std::string Head() {
  std::string text = "trace 1\ntarget 4 2 32\nfront ";
  for (int i = 0; i < 8; ++i)
    text += i < 4 ? "ff000000" : "00ff0000";  // top row blue, bottom green
  text += "\nback " + std::string(64, '0') + "\ndepth 24 ";
  for (int i = 0; i < 8; ++i) text += "0000803f";  // 1.0f
  text += "\n";
  return text;
}

// Rows are stored top to bottom with three bytes per pixel: in a picture 4 wide, (3, 1) starts at
// byte (1 * 4 + 3) * 3 = 21. A failed replay leaves the picture empty, so callers assert on the
// error first.
std::array<uint8_t, 3> At(const platform::capture::RgbImage& image, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * image.width + x) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

TEST(TraceReplay, RecordsActOnTheBuffersInOrder) {
  // Pixel centres lie at whole coordinates, so the corners sit half a pixel outside: x from 1.5 to
  // 3.5 takes in columns 2 and 3, and y from -0.5 to 1.5 takes in both rows. The two triangles
  // meet on the diagonal through (3, 0) and (2, 1), and together must fill the square without a
  // gap. Their depth of 0.5 is nearer than the 1 just cleared.
  const std::string text = Head() +
                           "# a comment\n"
                           "state D3DRENDERSTATE_CULLMODE D3DCULL_NONE\n"
                           "clear target+zbuffer ff102030 1\n"
                           "begin\n"
                           // the right half: two triangles, untextured white-red diffuse
                           "draw D3DPT_TRIANGLELIST TLVERTEX 3\n"
                           "v 1.5 -0.5 0.5 1 ffff0000 ff000000 0 0\n"
                           "v 3.5 -0.5 0.5 1 ffff0000 ff000000 0 0\n"
                           "v 1.5 1.5 0.5 1 ffff0000 ff000000 0 0\n"
                           "drawindexed D3DPT_TRIANGLESTRIP TLVERTEX 3 3\n"
                           "v 3.5 -0.5 0.5 1 ffff0000 ff000000 0 0\n"
                           "v 3.5 1.5 0.5 1 ffff0000 ff000000 0 0\n"
                           "v 1.5 1.5 0.5 1 ffff0000 ff000000 0 0\n"
                           "i 0 1 2\n"
                           "end\n"
                           "present\n";
  const auto result = ReplayTraceText(text);
  ASSERT_EQ(result.error, "");
  ASSERT_EQ(result.picture.width, 4);
  ASSERT_EQ(result.picture.height, 2);
  // Columns 0 and 1 must show the clear colour, not the black the back buffer began with, and the
  // draws must not spill into them.
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(At(result.picture, 0, y), (std::array<uint8_t, 3>{0x10, 0x20, 0x30}));
    EXPECT_EQ(At(result.picture, 1, y), (std::array<uint8_t, 3>{0x10, 0x20, 0x30}));
    EXPECT_EQ(At(result.picture, 2, y), (std::array<uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(At(result.picture, 3, y), (std::array<uint8_t, 3>{255, 0, 0}));
  }
}

TEST(TraceReplay, CopyFrontStretchesAndTheSizeOverrideScalesEverything) {
  // The top row of the front (blue) over the whole back buffer.
  const std::string text = Head() + "copyfront 0 0 4 1\npresent\n";
  const auto same = ReplayTraceText(text);
  ASSERT_EQ(same.error, "");
  // The back buffer was black here, and a copy of the whole front would give green. Blue in the
  // bottom row can only come from the top row being stretched.
  EXPECT_EQ(At(same.picture, 3, 1), (std::array<uint8_t, 3>{0, 0, 255}));

  const auto doubled = ReplayTraceText(Head() + "present\n", ReplaySize{8, 4});
  ASSERT_EQ(doubled.error, "");
  ASSERT_EQ(doubled.picture.width, 8);
  ASSERT_EQ(doubled.picture.height, 4);
  // The rectangle stays in the trace's own 4 x 2 coordinates, right and bottom edges excluded, and
  // has to grow with the target: row 1 becomes rows 2 and 3 of the 8 x 4 front. Taken unscaled it
  // would pick row 1 of the enlarged front, which is still blue.
  const auto copied = ReplayTraceText(Head() + "copyfront 0 1 4 2\npresent\n", ReplaySize{8, 4});
  ASSERT_EQ(copied.error, "");
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(At(copied.picture, x, y), (std::array<uint8_t, 3>{0, 255, 0}));
  }
  // One zero side makes the size invalid; it does not fall back to the trace's height.
  EXPECT_NE(ReplayTraceText(Head() + "present\n", ReplaySize{8, 0}).error, "");
}

TEST(TraceReplay, TexturesAndPalettesAreSampled) {
  // A 1 x 1 P8 texture whose index 1 is pure green, drawn over the whole target with point
  // filtering and diffuse white, after a bind.
  std::string palette(2048, '0');
  // A palette is 256 entries of four bytes, or 2048 digits, so entry n starts at digit 8 * n. The
  // other entries stay black, so a texel looked up at the wrong index would show.
  palette.replace(8, 8, "00ff0000");  // entry 1: R 0, G 255, B 0, flags 0
  // The palette has to come before the bind, since binding a P8 texture without one is an error.
  // The diffuse is white, so a draw that ignored the texture would come out white rather than
  // green.
  const std::string text = Head() + "texture 7 1 1 P8 01\npalette 7 " + palette +
                           "\nbind 0 7\nstate D3DRENDERSTATE_CULLMODE D3DCULL_NONE\nbegin\n"
                           "draw D3DPT_TRIANGLEFAN TLVERTEX 4\n"
                           "v -0.5 -0.5 0 1 ffffffff ff000000 0 0\n"
                           "v 3.5 -0.5 0 1 ffffffff ff000000 1 0\n"
                           "v 3.5 1.5 0 1 ffffffff ff000000 1 1\n"
                           "v -0.5 1.5 0 1 ffffffff ff000000 0 1\n"
                           "end\npresent\n";
  const auto result = ReplayTraceText(text);
  ASSERT_EQ(result.error, "");
  EXPECT_EQ(At(result.picture, 0, 0), (std::array<uint8_t, 3>{0, 255, 0}));
  EXPECT_EQ(At(result.picture, 3, 1), (std::array<uint8_t, 3>{0, 255, 0}));
}

TEST(TraceReplay, BadInputIsRefusedWithItsLine) {
  const std::string head = Head();  // 5 lines
  struct Case {
    std::string text;
    std::string expected;  // part of the error
  };
  const Case cases[] = {
      {"", "line 0: empty trace"},
      {"trace 2\n", "line 1: the version"},
      {"trace 1\nfront 00\n", "line 2: \"target W H BPP\""},
      {"trace 1\ntarget 0 2 32\n", "line 2: the width"},
      {"trace 1\ntarget 4 2 24\n", "line 2: the bits per pixel"},
      {"trace 1\ntarget 4 2 32\nfront 0000\n",
       "line 3: the buffer holds 4 hex digits; 64 expected"},
      {"trace 1\ntarget 4 2 32\nfront " + std::string(63, '0') + "\n", "line 3:"},
      {"trace 1\ntarget 4 2 32\nfront " + std::string(63, '0') + "g\n", "not a lower-case hex"},
      {head + "texture 1 2 2 R5G6B5 00000000\n", "line 6: the texture holds 8 hex digits; 16"},
      {head + "texture 1 1 1 P8 00\nbind 0 1\n", "line 7: texture 1 is P8 but no \"palette\""},
      {head + "bind 0 3\n", "line 6: texture 3 is bound before"},
      {head + "bind 2 none\n", "line 6: the stage"},
      {head + "state D3DRENDERSTATE_CULLMODE D3DTOP_ADD\n", "is no value of"},
      {head + "stage 0 D3DTSS_COLOROP\n", "line 6: \"stage\" takes S NAME VALUE"},
      {head + "clear  target ff000000 1\n", "single spaces"},
      {head + "clear colour ff000000 1\n", "clear flags"},
      {head + "draw D3DPT_TRIANGLELIST TLVERTEX 3\nv 0 0 0 1 ff000000 ff000000 0 0\n",
       "line 6: the draw announces 3 vertices but only 1 lines follow"},
      {head + "draw D3DPT_TRIANGLELIST TLVERTEX 1\ni 0\npresent\n", "line 7: a \"v\" record"},
      {head + "draw D3DPT_TRIANGLELIST TEX2 1\nv 0 0 0 1 ff000000 ff000000 0 0\npresent\n",
       "line 7: \"v\" takes x y z rhw DIFFUSE SPECULAR u v u2 v2"},
      {head + "draw D3DPT_POINTLIST TLVERTEX 0\n", "unknown primitive"},
      {head + "draw D3DPT_TRIANGLELIST TLVERTEX 99999999999\n", "the vertex count"},
      {head +
           "drawindexed D3DPT_TRIANGLELIST TLVERTEX 1 3\nv 0 0 0 1 ff000000 ff000000 0 0\ni 0 0\n"
           "present\n",
       "line 8: the draw announces 3 indices but the \"i\" record holds 2"},
      {head + "drawindexed D3DPT_TRIANGLELIST TLVERTEX 1 1\nv 0 nan 0 1 ff000000 ff000000 0 0\n"
              "i 0\n",
       "line 7: y is not a finite number"},
      {head + "v 0 0 0 1 ff000000 ff000000 0 0\n", "outside a draw"},
      {head + "flip\n", "line 6: unknown record \"flip\""},
      {head + "begin\nend\n", "line 7: the trace ends before its \"present\""},
      {head + "present\nbegin\n", "line 7: \"begin\" after \"present\""},
      {"trace 1\ntarget 4 2 32\nfront " + std::string(64, '0') + "\nback " + std::string(64, '0') +
           "\ndepth 24 " + std::string(56, '0') + "0000c07f\n",
       "line 5: a depth value lies outside 0..1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 200));
    const auto result = ReplayTraceText(c.text);
    EXPECT_NE(result.error.find(c.expected), std::string::npos) << result.error;
    // No half-drawn picture may come out with an error, not even when the bad record follows a
    // "present" that was already reached.
    EXPECT_TRUE(result.picture.rgb.empty());
  }
}

TEST(TraceReplay, IndicesPastTheVerticesDropTheirTrianglesAsTheDeviceDoes) {
  // With three vertices, index 9 names none of them. Only the second triangle (0, 1, 9) is lost:
  // the first is still drawn and the replay reports no error.
  const std::string text = Head() + "state D3DRENDERSTATE_CULLMODE D3DCULL_NONE\nbegin\n" +
                           "drawindexed D3DPT_TRIANGLELIST TLVERTEX 3 6\n"
                           "v -0.5 -0.5 0 1 ffffffff ff000000 0 0\n"
                           "v 3.5 -0.5 0 1 ffffffff ff000000 0 0\n"
                           "v -0.5 1.5 0 1 ffffffff ff000000 0 0\n"
                           "i 0 1 2 0 1 9\nend\npresent\n";
  const auto result = ReplayTraceText(text);
  ASSERT_EQ(result.error, "");
  // The triangle's long edge runs from (3.5, -0.5) to (-0.5, 1.5). Pixel (0, 0) is inside it,
  // while (3, 1) is beyond it and keeps the back buffer's black.
  EXPECT_EQ(At(result.picture, 0, 0), (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_EQ(At(result.picture, 3, 1), (std::array<uint8_t, 3>{0, 0, 0}));  // not drawn over

  // A strip keeps its triangles' own first vertices: flat shading gives the odd triangle
  // (vertices 1, 2, 3) vertex 1's green, not vertex 2's blue.
  const std::string strip = Head() +
                            "state D3DRENDERSTATE_CULLMODE D3DCULL_NONE\n"
                            "state D3DRENDERSTATE_SHADEMODE D3DSHADE_FLAT\nbegin\n"
                            "drawindexed D3DPT_TRIANGLESTRIP TLVERTEX 4 5\n"
                            "v -0.5 -0.5 0 1 ffff0000 ff000000 0 0\n"
                            "v -0.5 1.5 0 1 ff00ff00 ff000000 0 0\n"
                            "v 3.5 -0.5 0 1 ff0000ff ff000000 0 0\n"
                            "v 3.5 1.5 0 1 ffffffff ff000000 0 0\n"
                            "i 0 1 2 3 9\nend\npresent\n";
  // Five indices make three strip triangles: (0, 1, 2), (1, 2, 3) and (2, 3, 9). Only the last is
  // dropped, so the first two must still cover the target, red at the top left and green at the
  // bottom right.
  const auto flat = ReplayTraceText(strip);
  ASSERT_EQ(flat.error, "");
  EXPECT_EQ(At(flat.picture, 0, 0), (std::array<uint8_t, 3>{255, 0, 0}));
  EXPECT_EQ(At(flat.picture, 3, 1), (std::array<uint8_t, 3>{0, 255, 0}));
}

TEST(TraceReplay, AMissingFileIsNamed) {
  // The folder does not exist either, so opening fails wherever the test is run from.
  const auto result = ReplayTraceFile("/nonexistent/frame.trace");
  EXPECT_NE(result.error.find("/nonexistent/frame.trace: cannot open"), std::string::npos);
}

}  // namespace
