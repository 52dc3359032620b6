// A finished frame copied into a window buffer: exact where no scaling is needed, linearly
// filtered where it is, always inside the aspect-kept rectangle with black around it, and the
// same bytes whatever the number of workers.
#include "platform/d3d/frame_blit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3d/sdl_display.h"
#include "platform/raster/raster.h"

namespace {

using platform::d3d::BlitKeepingAspect;
using platform::d3d::BlitTarget;
using platform::display::Frame;

struct Buffer {
  int width, height, pitchPixels;
  std::vector<uint32_t> pixels;
  Buffer(int w, int h, int padding = 3)
      : width(w),
        height(h),
        pitchPixels(w + padding),
        pixels(static_cast<size_t>(pitchPixels) * h, 0xDEADBEEFu) {}
  BlitTarget Target(uint32_t alpha = 0) {
    return {pixels.data(), pitchPixels * 4, width, height, alpha};
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * pitchPixels + x]; }
};

TEST(FrameBlit, SameSizeCopiesEveryPixelAndWidens565ByRepeatingTopBits) {
  const std::vector<uint16_t> narrow = {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF, 0x8410};
  const std::vector<uint32_t> wide = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000, 0xFFFFFF, 0x848284};
  Buffer out(3, 2);
  ASSERT_TRUE(BlitKeepingAspect(Frame{narrow.data(), 6, 3, 2, 16}, out.Target()));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.At(i % 3, i / 3), wide[i]) << i;
  EXPECT_EQ(out.pixels[3], 0xDEADBEEFu);  // the pitch's padding is left alone

  // A 32-bit frame with a pitch of its own; the format's alpha is forced.
  const std::vector<uint32_t> frame = {0x123456, 0xABCDEF, 0, 0x00FF00, 0x000001, 0};
  Buffer withAlpha(2, 2);
  ASSERT_TRUE(BlitKeepingAspect(Frame{frame.data(), 12, 2, 2, 32}, withAlpha.Target(0xFF000000u)));
  EXPECT_EQ(withAlpha.At(0, 0), 0xFF123456u);
  EXPECT_EQ(withAlpha.At(1, 0), 0xFFABCDEFu);
  EXPECT_EQ(withAlpha.At(0, 1), 0xFF00FF00u);
  EXPECT_EQ(withAlpha.At(1, 1), 0xFF000001u);
}

TEST(FrameBlit, ScaledFrameFillsTheFittedRectangleFilteredWithBlackAround) {
  // 2 x 1 (black, white) into 8 x 2: fitted at 4 x 2 from x 2, filtered between the two.
  const std::vector<uint32_t> frame = {0x000000, 0xFFFFFF};
  Buffer out(8, 2, 0);
  ASSERT_TRUE(BlitKeepingAspect(Frame{frame.data(), 8, 2, 1, 32}, out.Target()));
  const SDL_Rect placed = platform::d3d::FitKeepingAspect(2, 1, 8, 2);
  ASSERT_EQ(placed.x, 2);
  ASSERT_EQ(placed.w, 4);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(out.At(0, y), 0u);
    EXPECT_EQ(out.At(1, y), 0u);
    EXPECT_EQ(out.At(6, y), 0u);
    EXPECT_EQ(out.At(7, y), 0u);
    // Centres at source x -0.25, 0.25, 0.75, 1.25: the edges clamp, the middle two mix 1:3.
    EXPECT_EQ(out.At(2, y), 0x000000u);
    EXPECT_EQ(out.At(3, y), 0x3F3F3Fu);
    EXPECT_EQ(out.At(4, y), 0xBFBFBFu);
    EXPECT_EQ(out.At(5, y), 0xFFFFFFu);
  }
}

TEST(FrameBlit, EveryWorkerCountGivesTheSameBytes) {
  // Large enough for many bands of rows, scaled both ways, with bars on two sides.
  const int w = 97, h = 61;
  std::vector<uint16_t> frame(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(i * 40503u);
  const Frame source{frame.data(), w * 2, w, h, 16};
  std::vector<std::vector<uint32_t>> results;
  for (int threads : {1, 3, 4}) {
    raster::SetThreadCount(threads);
    Buffer out(301, 333);
    ASSERT_TRUE(BlitKeepingAspect(source, out.Target()));
    results.push_back(out.pixels);
  }
  raster::SetThreadCount(1);
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
  EXPECT_EQ(results[0][0], 0u);  // the bar above the picture
}

TEST(FrameBlit, RefusesWhatItCannotShowAndWritesNothing) {
  const std::vector<uint32_t> frame(4, 0xFFFFFF);
  struct Case {
    Frame frame;
    int targetWidth;
  };
  const Case cases[] = {{{frame.data(), 8, 2, 2, 24}, 2},   // no such depth
                        {{nullptr, 8, 2, 2, 32}, 2},        // no pixels
                        {{frame.data(), 8, 0, 2, 32}, 2},   // an empty frame
                        {{frame.data(), 8, 2, 2, 32}, 0}};  // an empty target
  for (const Case& c : cases) {
    Buffer out(2, 2);
    BlitTarget target = out.Target();
    target.width = c.targetWidth;
    EXPECT_FALSE(BlitKeepingAspect(c.frame, target));
    for (uint32_t p : out.pixels) ASSERT_EQ(p, 0xDEADBEEFu);
  }
}

TEST(FrameBlit, SoftwareOpenGlIsToldByItsRendererString) {
  EXPECT_TRUE(platform::d3d::IsSoftwareGl("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_TRUE(platform::d3d::IsSoftwareGl("softpipe"));
  EXPECT_TRUE(platform::d3d::IsSoftwareGl("Software Rasterizer"));
  EXPECT_FALSE(platform::d3d::IsSoftwareGl("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
  EXPECT_FALSE(platform::d3d::IsSoftwareGl(nullptr));
}

}  // namespace
