#include "content/fountain_content.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "effects/fountain/jelly_word.h"
#include "effects/fountain/pool.h"

namespace {

TEST(FountainContent, LetterBitmapReadsRawFromTheTop) {
  const std::vector<uint8_t> tga = content::EncodeTopDownTga24(content::DrawFountainFont());
  ASSERT_EQ(tga.size(), 18u + 7488u);
  EXPECT_EQ(tga[12] | tga[13] << 8, 208);
  EXPECT_EQ(tga[14] | tga[15] << 8, 12);
  EXPECT_EQ(tga[16], 24);
  const uint8_t* pixels = tga.data() + 18;
  // Every letter has pixels, all inside its own eight columns and off the two top rows; the bar
  // of 'T' is its top glyph row, the foot of 'L' its bottom one.
  for (char c = 'A'; c <= 'Z'; ++c) {
    int set = 0;
    for (uint32_t r = 0; r < 12; ++r) {
      for (uint32_t col = 0; col < 8; ++col) {
        if (!JellyWord::PixelSet(pixels, c, r, col)) continue;
        ++set;
        EXPECT_GE(r, 2u) << c;
        EXPECT_LT(col, 7u) << c;
      }
    }
    EXPECT_GE(set, 8) << c;
  }
  for (uint32_t col = 1; col <= 5; ++col) EXPECT_TRUE(JellyWord::PixelSet(pixels, 'T', 2, col));
  EXPECT_FALSE(JellyWord::PixelSet(pixels, 'T', 8, 1));
  for (uint32_t col = 1; col <= 5; ++col) EXPECT_TRUE(JellyWord::PixelSet(pixels, 'L', 8, col));
  EXPECT_FALSE(JellyWord::PixelSet(pixels, 'L', 2, 5));
}

TEST(FountainContent, LetterPixelsNeverMeetOnlyAtACorner) {
  // Each pixel becomes a soft cube; cubes touching only along an edge share no corner cluster,
  // so a diagonal stroke made of them falls apart into loose blocks.
  const std::vector<uint8_t> tga = content::EncodeTopDownTga24(content::DrawFountainFont());
  const uint8_t* pixels = tga.data() + 18;
  auto set = [&](char c, int r, int col) {
    return r >= 0 && r < 12 && col >= 0 && col < 8 &&
           JellyWord::PixelSet(pixels, c, static_cast<uint32_t>(r), static_cast<uint32_t>(col));
  };
  for (char c = 'A'; c <= 'Z'; ++c) {
    for (int r = 0; r + 1 < 12; ++r) {
      for (int col = 0; col < 8; ++col) {
        for (int d : {-1, 1}) {
          if (!set(c, r, col) || !set(c, r + 1, col + d)) continue;
          EXPECT_TRUE(set(c, r, col + d) || set(c, r + 1, col))
              << c << " row " << r << " column " << col;
        }
      }
    }
  }
}

TEST(FountainContent, SkyAndStoneArePicturesNotFlatFields) {
  for (const content::Image& image : {content::DrawWaterSky(), content::DrawPoolStone()}) {
    ASSERT_GE(image.Width(), 256);
    ASSERT_LE(image.Width(), 512);
    ASSERT_EQ(image.Height(), image.Width());
    const int side = image.Width();
    int lowest = 3 * 255;
    int highest = 0;
    for (int y = 0; y < side; y += 3) {
      for (int x = 0; x < side; x += 3) {
        const int v = image.At(x, y).r + image.At(x, y).g + image.At(x, y).b;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
    }
    EXPECT_GT(highest - lowest, 90);
    // Dim enough that the water's additive blend does not wash out.
    EXPECT_LT(highest, 3 * 220);
  }
}

// The stone where the effect's basin takes it: a deepening floor under the water, a pale rim
// round it that stands out from both sides, the paving beyond going dark at the banks' edge.
TEST(FountainContent, TheBasinShowsItsRimAndDeepensTowardsTheMiddle) {
  FountainParameters owner;
  const Pool pool(owner, {-25.0f, -25.0f, -20.0f}, 50.0f, 15.0f);
  const float rim = std::fabs(pool.vertices[1].u - 0.5f);
  const float edge = std::fabs(pool.vertices[5].u - 0.5f);
  ASSERT_NEAR(rim, content::kPoolRim, 1e-4f);
  ASSERT_LT(rim + content::kCopingWidth, content::kBankFadeFrom);
  ASSERT_LE(content::kBankEdge, edge);

  const content::Image stone = content::DrawPoolStone();
  const int side = stone.Width();
  struct Ring {
    double brightness = 0.0, red = 0.0, blue = 0.0;
    int brightest = 0;
  };
  // The means over the square ring [from, to) about the middle.
  auto ring = [&](float from, float to) {
    Ring r;
    int count = 0;
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const float d =
            std::max(std::fabs((x + 0.5f) / side - 0.5f), std::fabs((y + 0.5f) / side - 0.5f));
        if (d < from || d >= to) continue;
        const content::Rgba p = stone.At(x, y);
        const int v = std::max({p.r, p.g, p.b});
        r.brightness += v;
        r.red += p.r;
        r.blue += p.b;
        r.brightest = std::max(r.brightest, v);
        ++count;
      }
    }
    r.brightness /= count;
    r.red /= count;
    r.blue /= count;
    return r;
  };
  const float coping = content::kCopingWidth;
  const Ring deep = ring(0.0f, 0.04f);
  const Ring shallow = ring(rim - 0.06f, rim - 0.03f);
  const Ring beside = ring(rim - 0.02f, rim);
  const Ring top = ring(rim + 0.2f * coping, rim + 0.8f * coping);
  const Ring paving = ring(rim + coping + 0.005f, rim + coping + 0.03f);
  EXPECT_LT(deep.brightness, 0.8 * shallow.brightness) << "the floor deepens to the middle";
  EXPECT_GT(shallow.blue, shallow.red + 30.0) << "a blue-green floor under the water";
  EXPECT_GT(top.brightness, 1.4 * beside.brightness) << "the rim against the water";
  EXPECT_GT(top.brightness, 1.4 * paving.brightness) << "the rim against the paving";
  EXPECT_GT(paving.brightness, 40.0) << "the paving lit beyond the rim";
  EXPECT_LE(ring(edge, 0.5f).brightest, 2) << "the stone at and beyond the banks' outer edge";
}

}  // namespace
