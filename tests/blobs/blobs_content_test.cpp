/*
 * Draws the two blob pictures and checks that each can be repeated side by side and still has
 * contrast. MeasureSteps sorts the colour steps between neighbours into those inside the picture
 * and those that cross its wrap. The test compares the two maxima, so the seam is judged by the
 * picture's own roughest step.
 */
#include "content/blobs_content.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The largest channel step between neighbouring pixels, inside the picture and across its wrap.
struct Steps {
  int inside = 0;
  int acrossWrap = 0;
};

// Takes the largest of the r, g and b differences, not their sum: (10, 20, 30) against (12, 15,
// 30) gives 5.
int Step(const content::Rgba& a, const content::Rgba& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Steps MeasureSteps(const content::Image& image) {
  Steps s;
  const int w = image.Width();
  const int h = image.Height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Looking right and down is enough, as left and up pairs are met from the other pixel. The
      // modulo pairs the last column with column 0.
      const int right = Step(image.At(x, y), image.At((x + 1) % w, y));
      const int down = Step(image.At(x, y), image.At(x, (y + 1) % h));
      const bool wrapX = x == w - 1;
      const bool wrapY = y == h - 1;
      if (wrapX)
        s.acrossWrap = std::max(s.acrossWrap, right);
      else
        s.inside = std::max(s.inside, right);
      if (wrapY)
        s.acrossWrap = std::max(s.acrossWrap, down);
      else
        s.inside = std::max(s.inside, down);
    }
  }
  return s;
}

TEST(BlobsContent, PicturesTileWithoutASeamAndShowDetail) {
  const content::Image pictures[] = {content::DrawLiquidMetal(), content::DrawGlass()};
  for (const content::Image& image : pictures) {
    EXPECT_EQ(image.Width(), content::kBlobPictureSize);
    EXPECT_EQ(image.Height(), content::kBlobPictureSize);
    const Steps s = MeasureSteps(image);
    // Crossing the wrap is no harsher than any step inside the picture.
    EXPECT_LE(s.acrossWrap, s.inside);
    EXPECT_LT(s.inside, 96);  // smooth, anti-aliased
    int darkest = 255, brightest = 0;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        const content::Rgba p = image.At(x, y);
        darkest = std::min(darkest, p.r + p.g + p.b);
        brightest = std::max(brightest, p.r + p.g + p.b);
      }
    }
    // The sums add three channels, so this asks for over 100 per channel on average.
    EXPECT_GT(brightest - darkest, 300);  // real contrast: highlights and shadows
  }
}

}  // namespace
