// Drawing with several threads: queued draws binned into bands of rows give the bytes of one
// thread, and the worker pool runs every index of a loop exactly once.
#include <atomic>
#include <random>

#include "platform/raster/workers.h"
#include "raster/canvas.h"

namespace raster::testing {
namespace {

class ThreadCountScope {
 public:
  explicit ThreadCountScope(int count) { SetThreadCount(count); }
  ~ThreadCountScope() { SetThreadCount(1); }
};

// Blended, depth-tested, textured triangles over the whole canvas, in several draws, with a
// clear of part of the target between them; more triangles than one queue holds, so the queue
// also drains in the middle of a draw.
std::vector<uint32_t> DrawScene(int threads) {
  ThreadCountScope scope(threads);
  Canvas canvas(61, 45);
  std::vector<uint16_t> noise(8 * 8);
  std::mt19937 random(3);
  for (uint16_t& t : noise) t = static_cast<uint16_t>(random());
  TestTexture texture = TestTexture::Sixteen(PixelFormat::A4R4G4B4, 8, 8, noise);
  std::vector<uint32_t> texels;
  ExpandTexels(texture.texture, texels);
  texture.texture.texels = texels.data();

  DrawState state = Plain();
  state.renderStates[D3DRENDERSTATE_ZENABLE] = TRUE;
  state.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
  state.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
  state.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
  state.stages[0].values[D3DTSS_COLOROP] = D3DTOP_MODULATE;
  state.stages[0].values[D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
  state.textures[0] = &texture.texture;
  std::uniform_real_distribution<float> position(-5.0f, 66.0f), small(-1.5f, 1.5f);
  for (int draw = 0; draw < 4; ++draw) {
    std::vector<Vertex> v;
    const int count = draw == 2 ? 20000 : 150;  // draw 2 overflows the queue
    for (int i = 0; i < count; ++i) {
      const float x = position(random), y = position(random);
      const float spread = draw == 2 ? 1.0f : 20.0f;
      for (int k = 0; k < 3; ++k) {
        v.push_back({x + spread * small(random), y + spread * small(random),
                     static_cast<float>(random() % 1000) / 1000.0f, 1.0f,
                     static_cast<uint32_t>(random()), 0, small(random), small(random), 0, 0});
      }
    }
    canvas.Draw(state, D3DPT_TRIANGLELIST, v);
    if (draw == 1) Clear(canvas.target(), 10, 5, 40, 30, true, 0xFF204060u, true, 0.7f);
  }
  Finish();
  std::vector<uint32_t> picture = canvas.Picture();
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x)
      picture.push_back(static_cast<uint32_t>(canvas.Depth(x, y) * 1e6f));
  return picture;
}

TEST(ThreadedDrawing, EveryThreadCountWritesTheBytesOfOneThread) {
  const std::vector<uint32_t> one = DrawScene(1);
  for (int threads : {2, 3, 7}) EXPECT_EQ(DrawScene(threads), one) << threads << " threads";
}

TEST(ThreadedDrawing, QueuedDrawsLandByFinish) {
  ThreadCountScope scope(3);
  Canvas canvas(16, 16);
  canvas.Draw(Plain(), D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFF336699));
  Finish();
  EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(canvas.At(15, 15) & 0xFFFFFF, 0x336699u);
  EXPECT_TRUE(canvas.Untouched());
}

TEST(ParallelFor, RunsEveryIndexOnceForAnyCountAndThreads) {
  for (int threads : {1, 3, 8}) {
    ThreadCountScope scope(threads);
    for (int count : {0, 1, 5, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
      ParallelFor(count, [&](int i) {
        // A loop inside a body runs on that body's thread.
        ParallelFor(3, [&](int) { runs[static_cast<size_t>(i)].fetch_add(1); });
      });
      for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 3) << i;
    }
  }
}

}  // namespace
}  // namespace raster::testing
