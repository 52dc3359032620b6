// A small render target with padding around every row, helpers to build vertices, and picture
// comparison with a tolerance.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d/draw_state.h"
#include "platform/raster/pixel.h"
#include "platform/raster/raster.h"
#include "platform/raster/span.h"
#ifdef ZORVAK_TEST_HARDWARE_DEVICE
#include "platform/gl/renderer.h"
#endif

namespace raster::testing {

// The device's state block, as the tests set it; the device's resolution takes it to the
// rasterizer.
using platform::d3d::ApplyRenderState;
using platform::d3d::ApplyStageState;
using platform::d3d::ApplyTextureMapBlend;
using platform::d3d::DefaultDrawState;
using platform::d3d::DrawState;

constexpr int kPad = 4;  // pixels of padding either side of a row, checked by Untouched()
constexpr uint32_t kSentinel = 0xDEADBEEF;

class Canvas {
 public:
  Canvas(int width, int height, PixelFormat format = PixelFormat::X8R8G8B8, bool depth = true)
      : width_(width), height_(height), format_(format) {
    stride_ = width + 2 * kPad;
    memory_.assign(static_cast<size_t>(stride_) * (height + 2), kSentinel);
    depth_.assign(static_cast<size_t>(width) * height, 1.0f);
    target_ = {reinterpret_cast<uint8_t*>(memory_.data() + stride_ + kPad),
               stride_ * 4,
               width,
               height,
               format,
               depth ? depth_.data() : nullptr,
               width};
    Clear(target_, 0, 0, width, height, true, 0, false, 1.0f);
  }

  const Target& target() const { return target_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The pixel as 0xAARRGGBB (a 16-bit target reads back with alpha 255).
  uint32_t At(int x, int y) const {
    const uint8_t* row = target_.color + static_cast<ptrdiff_t>(y) * target_.colorPitch;
    if (format_ == PixelFormat::X8R8G8B8) return reinterpret_cast<const uint32_t*>(row)[x];
    return Read565(reinterpret_cast<const uint16_t*>(row)[x]);
  }
  uint16_t Raw16(int x, int y) const {
    return reinterpret_cast<const uint16_t*>(target_.color +
                                             static_cast<ptrdiff_t>(y) * target_.colorPitch)[x];
  }
  void Set(int x, int y, uint32_t argb) {
    Clear(target_, x, y, x + 1, y + 1, true, argb, false, 0);
  }
  float Depth(int x, int y) const { return depth_[static_cast<size_t>(y) * width_ + x]; }

  std::vector<uint32_t> Picture() const {
    std::vector<uint32_t> p;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) p.push_back(At(x, y) & 0xFFFFFF);
    return p;
  }

  // Nothing was written outside the target's pixels.
  bool Untouched() const {
    const int rowWords = stride_;
    for (int y = -1; y <= height_; ++y) {
      const uint32_t* row = memory_.data() + static_cast<size_t>(y + 1) * rowWords;
      const int used = format_ == PixelFormat::X8R8G8B8 ? width_ : (width_ + 1) / 2;
      for (int x = 0; x < rowWords; ++x) {
        const bool inside = y >= 0 && y < height_ && x >= kPad && x < kPad + used;
        if (!inside && row[x] != kSentinel) return false;
      }
    }
    return true;
  }

  // Draws through the device under test: the software rasterizer, or in the hardware build of
  // these tests the OpenGL renderer, from this memory and back into it.
  // The state is resolved as the device resolves it; a target nothing can be drawn into is left
  // alone.
  void Draw(const DrawState& state, D3DPRIMITIVETYPE type, const std::vector<Vertex>& v,
            const std::vector<uint16_t>& indices = {}) {
    DrawSpec spec;
    if (!platform::d3d::ResolveDraw(target_, state, spec)) return;
    const Primitive primitive = platform::d3d::PrimitiveOf(type);
#ifdef ZORVAK_TEST_HARDWARE_DEVICE
    ASSERT_TRUE(gl::DrawThrough(target_, spec, primitive, v.data(), static_cast<int>(v.size()),
                                indices.empty() ? nullptr : indices.data(),
                                static_cast<int>(indices.size())))
        << "no OpenGL 3.3 context";
#else
    raster::Draw(spec, primitive, v.data(), static_cast<int>(v.size()),
                 indices.empty() ? nullptr : indices.data(), static_cast<int>(indices.size()));
    raster::Finish();  // drawn where its pixels are read, as the device does
#endif
  }

 private:
  int width_, height_, stride_;
  PixelFormat format_;
  std::vector<uint32_t> memory_;
  std::vector<float> depth_;
  Target target_;
};

inline Vertex V(float x, float y, uint32_t diffuse = 0xFFFFFFFF, float u = 0, float v = 0,
                float z = 0.5f, float rhw = 1.0f) {
  return {x, y, z, rhw, diffuse, 0xFF000000, u, v, 0, 0};
}

// Two clockwise triangles over (x0, y0)-(x1, y1), texture coordinates 0..1 across it.
inline std::vector<Vertex> Quad(float x0, float y0, float x1, float y1,
                                uint32_t diffuse = 0xFFFFFFFF, float z = 0.5f) {
  const Vertex a = V(x0, y0, diffuse, 0, 0, z), b = V(x1, y0, diffuse, 1, 0, z);
  const Vertex c = V(x0, y1, diffuse, 0, 1, z), d = V(x1, y1, diffuse, 1, 1, z);
  return {a, b, c, b, d, c};
}

// A state that draws exactly the diffuse colour: no depth, culling, specular or stages.
inline DrawState Plain() {
  DrawState s = DefaultDrawState();
  s.renderStates[D3DRENDERSTATE_ZENABLE] = FALSE;
  s.renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
  s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = FALSE;
  s.stages[0].values[D3DTSS_COLOROP] = D3DTOP_DISABLE;
  return s;
}

inline int ChannelDifference(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    worst = std::max(worst, d < 0 ? -d : d);
  }
  return worst;
}

// Pictures agree when no channel differs by more than maxDifference and at most maxShare of the
// pixels differ at all.
inline ::testing::AssertionResult PicturesMatch(const std::vector<uint32_t>& actual,
                                                const std::vector<uint32_t>& expected,
                                                int maxDifference, double maxShare = 1.0) {
  if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "sizes differ";
  int worst = 0;
  size_t differing = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    const int d = ChannelDifference(actual[i], expected[i]);
    worst = std::max(worst, d);
    differing += d != 0;
  }
  const double share = actual.empty() ? 0.0 : static_cast<double>(differing) / actual.size();
  if (worst <= maxDifference && share <= maxShare) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "largest channel difference " << worst << ", share " << share;
}

// A texture with its own pixel storage.
struct TestTexture {
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> palette;
  Texture texture;

  static TestTexture P8(int width, int height, const std::vector<uint8_t>& indices,
                        std::vector<uint32_t> palette) {
    TestTexture t;
    t.pixels = indices;
    t.palette = std::move(palette);
    t.palette.resize(256, 0xFF000000);
    t.texture = {t.pixels.data(), width, width, height, PixelFormat::P8, t.palette.data()};
    return t;
  }
  static TestTexture Sixteen(PixelFormat format, int width, int height,
                             const std::vector<uint16_t>& texels) {
    TestTexture t;
    t.pixels.resize(texels.size() * 2);
    std::memcpy(t.pixels.data(), texels.data(), t.pixels.size());
    t.texture = {t.pixels.data(), width * 2, width, height, format, nullptr};
    return t;
  }
  TestTexture() = default;
  TestTexture(const TestTexture&) = delete;
  TestTexture(TestTexture&& o) noexcept
      : pixels(std::move(o.pixels)), palette(std::move(o.palette)), texture(o.texture) {
    texture.pixels = pixels.data();
    texture.palette = palette.empty() ? nullptr : palette.data();
  }
};

}  // namespace raster::testing
