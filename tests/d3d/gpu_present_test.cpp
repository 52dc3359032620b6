// What the hardware device does with finished pictures on the GPU, against the software device's
// memory: the stretching copy of the shown frame takes the very pixels the software Blt takes, at
// any zoom, clipped or not, at both depths; a flip chain's front and back trade their colour and
// keep their own depth.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3d/surface.h"
#include "platform/gl/presenter.h"
#include "platform/gl/renderer.h"

namespace {

using platform::d3d::Surface;

constexpr int kWidth = 97, kHeight = 61;  // odd, so every stretch has a remainder

std::unique_ptr<Surface> Plain(raster::PixelFormat format) {
  return std::make_unique<Surface>(Surface::Role::kPlain, kWidth, kHeight, format, 0, nullptr);
}

// Every pixel its own value, so a neighbour taken instead shows.
void Fill(Surface& surface, uint32_t seed) {
  const int bytes = surface.Format() == raster::PixelFormat::X8R8G8B8 ? 4 : 2;
  uint8_t* pixels = surface.Pixels();
  for (int y = 0; y < surface.Height(); ++y) {
    for (int x = 0; x < surface.Width(); ++x) {
      const uint32_t value =
          (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u) ^ seed;
      std::memcpy(pixels + y * surface.Pitch() + x * bytes, &value, bytes);
    }
  }
}

// The pixels of every row, without the padding.
std::vector<uint8_t> Rows(const raster::Target& t) {
  const int bytes = t.format == raster::PixelFormat::X8R8G8B8 ? 4 : 2;
  std::vector<uint8_t> rows;
  for (int y = 0; y < t.height; ++y) {
    const uint8_t* row = t.color + static_cast<ptrdiff_t>(y) * t.colorPitch;
    rows.insert(rows.end(), row, row + t.width * bytes);
  }
  return rows;
}

class GpuPresent : public ::testing::TestWithParam<raster::PixelFormat> {
 protected:
  void SetUp() override {
    std::string error;
    renderer = gl::Renderer::Create(&error);
    if (renderer == nullptr) GTEST_SKIP() << "no OpenGL 3.3 context: " << error;
    presenter = gl::Presenter::Create(*renderer, &error);
    ASSERT_NE(presenter, nullptr) << error;
  }
  std::unique_ptr<gl::Renderer> renderer;
  std::unique_ptr<gl::Presenter> presenter;
};

TEST_P(GpuPresent, StretchTakesTheSoftwareBltsPixels) {
  struct Case {
    RECT dest, source;
  };
  const Case cases[] = {
      {{0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}},            // the shown frame unchanged
      {{0, 0, kWidth, kHeight}, {9, 7, kWidth - 9, kHeight - 7}},    // a centred zoom in
      {{0, 0, kWidth, kHeight}, {1, 2, 40, 23}},                     // a strong zoom, off centre
      {{10, 5, 60, 50}, {0, 0, kWidth, kHeight}},                    // shrunk into a part
      {{-13, -8, kWidth + 21, kHeight + 5}, {3, 4, 90, 57}},         // reaching past every edge
      {{5, 3, 45, 33}, {20, 10, 60, 40}},                            // one to one, moved
      {{-7, -4, kWidth - 7, kHeight - 4}, {0, 0, kWidth, kHeight}},  // one to one, cut by the edges
  };
  for (const Case& c : cases) {
    auto source = Plain(GetParam());
    auto expected = Plain(GetParam());
    auto gpu = Plain(GetParam());
    Fill(*source, 0x5a5a1234u);
    Fill(*expected, 0x00c0ffeeu);
    Fill(*gpu, 0x00c0ffeeu);
    RECT d = c.dest, s = c.source;
    ASSERT_EQ(expected->Blt(&d, source.get(), &s, 0, nullptr), DD_OK);

    renderer->Upload(source.get(), source->RenderTarget(), true, false);
    renderer->Upload(gpu.get(), gpu->RenderTarget(), true, false);
    presenter->Stretch(gpu.get(), gpu->RenderTarget(),
                       {static_cast<int>(d.left), static_cast<int>(d.top),
                        static_cast<int>(d.right), static_cast<int>(d.bottom)},
                       source.get(), source->RenderTarget(),
                       {static_cast<int>(s.left), static_cast<int>(s.top),
                        static_cast<int>(s.right), static_cast<int>(s.bottom)});
    renderer->Download(gpu.get(), gpu->RenderTarget(), true, false);
    EXPECT_TRUE(Rows(gpu->RenderTarget()) == Rows(expected->RenderTarget()))
        << "dest (" << d.left << ", " << d.top << ", " << d.right << ", " << d.bottom
        << ") source (" << s.left << ", " << s.top << ", " << s.right << ", " << s.bottom << ")";
  }
}

TEST_P(GpuPresent, FrontAndBackTradeColourAndKeepTheirDepth) {
  const bool wide = GetParam() == raster::PixelFormat::X8R8G8B8;
  // Made first, so that it outlives the back buffer, which holds it attached until it goes.
  DDPIXELFORMAT depthFormat{};
  depthFormat.size = sizeof depthFormat;
  depthFormat.flags = DDPF_ZBUFFER;
  depthFormat.rgbBitCount = 24;
  Surface depth(kWidth, kHeight, depthFormat, 0);
  auto front = Plain(GetParam());
  auto back = Plain(GetParam());
  ASSERT_EQ(back->AddAttachedSurface(&depth), DD_OK);

  renderer->Clear(front.get(), front->RenderTarget(), 0, 0, kWidth, kHeight, true, 0xFF0000FFu,
                  false, 1.0f);
  renderer->Clear(back.get(), back->RenderTarget(), 0, 0, kWidth, kHeight, true, 0xFF00FF00u, true,
                  0.25f);
  ASSERT_TRUE(
      renderer->SwapColor(front.get(), front->RenderTarget(), back.get(), back->RenderTarget()));
  renderer->Download(front.get(), front->RenderTarget(), true, false);
  renderer->Download(back.get(), back->RenderTarget(), true, true);
  auto first = [&](Surface& s) {
    uint32_t pixel = 0;
    std::memcpy(&pixel, s.RenderTarget().color, wide ? 4 : 2);
    return pixel;
  };
  EXPECT_EQ(first(*front), wide ? 0xFF00FF00u : 0x07E0u);  // the back's green
  EXPECT_EQ(first(*back), wide ? 0xFF0000FFu : 0x001Fu);   // the front's blue
  EXPECT_EQ(back->RenderTarget().depth[0], 0.25f);         // still the back's own

  // The next draw into the back lands in what was the front's colour, now the back's.
  renderer->Clear(back.get(), back->RenderTarget(), 0, 0, 1, 1, true, 0xFFFF0000u, false, 1.0f);
  renderer->Download(front.get(), front->RenderTarget(), true, false);
  renderer->Download(back.get(), back->RenderTarget(), true, false);
  EXPECT_EQ(first(*front), wide ? 0xFF00FF00u : 0x07E0u);
  EXPECT_EQ(first(*back), wide ? 0xFFFF0000u : 0xF800u);

  auto other =
      std::make_unique<Surface>(Surface::Role::kPlain, kWidth + 1, kHeight, GetParam(), 0, nullptr);
  EXPECT_FALSE(
      renderer->SwapColor(front.get(), front->RenderTarget(), other.get(), other->RenderTarget()));
}

INSTANTIATE_TEST_SUITE_P(Depths, GpuPresent,
                         ::testing::Values(raster::PixelFormat::R5G6B5,
                                           raster::PixelFormat::X8R8G8B8),
                         [](const auto& info) {
                           return info.param == raster::PixelFormat::R5G6B5 ? "Bits16" : "Bits32";
                         });

}  // namespace
