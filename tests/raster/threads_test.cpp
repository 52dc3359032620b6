// Drawing with several threads: queued draws binned into bands of rows give the bytes of one
// thread, and the worker pool runs every index of a loop exactly once.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>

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

// Flat shading is decided before the spans, so every span width and thread count must keep each
// triangle's first vertex, the odd triangles of a strip too, also where rhw varies.
TEST(FlatShading, EveryWidthAndThreadCountTakesEachTrianglesFirstVertex) {
  // A strip of 4 quads over 32 x 8: triangle k covers the upper left (k even) or lower right (k
  // odd) half of quad k / 2, and vertex k is its first.
  std::vector<Vertex> strip;
  for (int j = 0; j < 10; ++j) {
    const uint32_t diffuse = 0xFF000000u | ((0x0B1F35u * (j + 1)) & 0x7F7F7Fu);
    const uint32_t specular = (0x130D05u * (j + 1)) & 0x3F3F3Fu;
    strip.push_back({8.0f * (j / 2) - 0.5f, j % 2 ? 7.5f : -0.5f, 0.5f, 0.4f + 0.3f * j, diffuse,
                     specular, 0, 0, 0, 0});
  }
  DrawState state = Plain();
  state.renderStates[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_FLAT;
  state.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
  std::vector<int> widths = {1, 4};
  if (SpanWidth() == 8) widths.push_back(8);
  for (int width : widths) {
    for (int threads : {1, 3}) {
      SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(threads) + " threads");
      ThreadCountScope scope(threads);
      SetSpanWidth(width);
      Canvas canvas(32, 8);
      canvas.Draw(state, D3DPT_TRIANGLESTRIP, strip);
      Finish();
      SetSpanWidth(0);
      for (int k = 0; k < 8; ++k) {
        const int x = 8 * (k / 2) + (k % 2 ? 6 : 1), y = k % 2 ? 6 : 1;
        const uint32_t expected = (strip[k].diffuse + strip[k].specular) & 0xFFFFFFu;
        EXPECT_EQ(canvas.At(x, y) & 0xFFFFFFu, expected) << "triangle " << k;
      }
    }
  }
}

// A texture large enough to be decoded in parts, by the workers and beside a drawing still going
// on, decodes to what each of its rows gives alone: every row once, the last part short.
TEST(ThreadedDrawing, ALargeTextureDecodesInPartsAsRowByRow) {
  constexpr int kWidth = 300, kHeight = 123;  // 16384 texels a part: 54 rows, the third has 15
  std::mt19937 random(7);
  std::vector<uint16_t> sixteen(kWidth * kHeight);
  for (uint16_t& t : sixteen) t = static_cast<uint16_t>(random());
  std::vector<uint8_t> indices(kWidth * kHeight);
  for (uint8_t& i : indices) i = static_cast<uint8_t>(random());
  std::vector<uint32_t> palette(256);
  for (uint32_t& c : palette) c = static_cast<uint32_t>(random());
  TestTexture textures[2] = {TestTexture::Sixteen(PixelFormat::R5G6B5, kWidth, kHeight, sixteen),
                             TestTexture::P8(kWidth, kHeight, indices, palette)};
  for (const TestTexture& t : textures) {
    std::vector<uint32_t> expected, row;
    for (int y = 0; y < kHeight; ++y) {
      Texture one = t.texture;
      one.pixels += static_cast<ptrdiff_t>(y) * one.pitch;
      one.height = 1;
      ExpandTexels(one, row);
      expected.insert(expected.end(), row.begin(), row.end());
    }
    for (int threads : {1, 4}) {
      ThreadCountScope scope(threads);
      std::atomic<int> drawn{0};
      const std::function<void(int)> drawing = [&](int) { drawn.fetch_add(1); };
      StartParallelFor(100, drawing);
      std::vector<uint32_t> decoded;
      ExpandTexels(t.texture, decoded);
      JoinParallelFor();
      EXPECT_EQ(decoded, expected) << threads << " threads";
      EXPECT_EQ(drawn.load(), 100);
    }
  }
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

// A started loop runs every index once while the caller goes on; Join, or the next loop, waits
// for it first, so the next loop never sees it half done.
TEST(ParallelFor, AStartedLoopIsDoneByItsJoinOrBeforeTheNextLoop) {
  for (int threads : {1, 4}) {
    ThreadCountScope scope(threads);
    std::vector<std::atomic<int>> runs(500);
    const std::function<void(int)> count = [&](int i) {
      runs[static_cast<size_t>(i)].fetch_add(1);
    };
    StartParallelFor(500, count);
    std::atomic<int> sawUnfinished{0};
    ParallelFor(500, [&](int i) { sawUnfinished += runs[static_cast<size_t>(i)].load() != 1; });
    EXPECT_EQ(sawUnfinished.load(), 0) << threads;
    StartParallelFor(500, count);
    JoinParallelFor();
    JoinParallelFor();  // nothing started: returns at once
    for (int i = 0; i < 500; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 2) << i;
  }
}

// Spins until done() holds or the limit passes (a test that would otherwise hang fails instead);
// true when done() held.
template <typename Done>
bool SpinUntil(Done done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

// A loop beside a started one runs every index exactly once and returns with no worker left in
// its body, which the caller then destroys; the started loop completes by its Join. Without
// threads everything runs on the caller.
TEST(ParallelFor, ALoopBesideAStartedOneRunsEveryIndexOnceAndLeavesNoWorkerInside) {
  for (int threads : {1, 2, 3, 4}) {
    ThreadCountScope scope(threads);
    for (int count : {0, 1, 2, 7, 300}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " indices");
      for (int round = 0; round < 20; ++round) {
        std::vector<std::atomic<int>> started(200);
        const std::function<void(int)> drawLike = [&](int i) {
          started[static_cast<size_t>(i)].fetch_add(1);
        };
        StartParallelFor(200, drawLike);
        // Made and destroyed within the round: a worker still in the body after the call
        // returns would touch freed memory (and the counts below would come up short).
        auto runs = std::make_unique<std::vector<std::atomic<int>>>(static_cast<size_t>(count));
        std::atomic<int> inside{0}, elsewhere{0};
        bool callerWaited = false;
        const std::thread::id caller = std::this_thread::get_id();
        ParallelForBeside(count, [&](int i) {
          inside.fetch_add(1);
          // The caller's first index waits for a worker to come in, which then lingers in its
          // index while the caller takes every other one.
          if (std::this_thread::get_id() != caller) {
            elsewhere.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          } else if (threads > 1 && count > 1 && !callerWaited) {
            callerWaited = true;
            SpinUntil([&] { return elsewhere.load() > 0; }, std::chrono::milliseconds(1000));
          }
          (*runs)[static_cast<size_t>(i)].fetch_add(1);
          inside.fetch_sub(1);
        });
        EXPECT_EQ(inside.load(), 0);
        for (int i = 0; i < count; ++i) {
          ASSERT_EQ((*runs)[static_cast<size_t>(i)].load(), 1) << i;
        }
        if (threads == 1) {
          EXPECT_EQ(elsewhere.load(), 0);
        }
        runs.reset();
        JoinParallelFor();
        for (int i = 0; i < 200; ++i) {
          ASSERT_EQ(started[static_cast<size_t>(i)].load(), 1) << i;
        }
      }
    }
  }
}

// The loop beside does not wait for the started one: the started loop's first index holds its
// worker until the loop beside has returned.
TEST(ParallelFor, ALoopBesideReturnsWhileTheStartedOneIsStillRunning) {
  for (int threads : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ThreadCountScope scope(threads);
    std::atomic<bool> besideReturned{false}, heldInVain{false};
    std::atomic<int> startedDone{0};
    const std::function<void(int)> held = [&](int i) {
      if (i == 0 &&
          !SpinUntil([&] { return besideReturned.load(); }, std::chrono::milliseconds(5000))) {
        heldInVain = true;
      }
      startedDone.fetch_add(1);
    };
    StartParallelFor(50, held);
    std::vector<std::atomic<int>> runs(100);
    ParallelForBeside(100, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
    const int doneWhenBesideReturned = startedDone.load();
    besideReturned = true;
    JoinParallelFor();
    EXPECT_LT(doneWhenBesideReturned, 50);
    EXPECT_FALSE(heldInVain.load()) << "the loop beside waited for the started one";
    EXPECT_EQ(startedDone.load(), 50);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
  }
}

// ParallelFor keeps joining a started loop before any of its own indices runs (the surface copies
// and the present read what the drawing writes): the started loop's first index waits a while
// for one of them to begin, which must not happen.
TEST(ParallelFor, APlainLoopWaitsForTheStartedOneFirst) {
  for (int threads : {2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ThreadCountScope scope(threads);
    std::atomic<bool> plainBegun{false}, overlapped{false};
    std::atomic<int> startedDone{0};
    const std::function<void(int)> slow = [&](int i) {
      if (i == 0 && SpinUntil([&] { return plainBegun.load(); }, std::chrono::milliseconds(100))) {
        overlapped = true;
      }
      startedDone.fetch_add(1);
    };
    StartParallelFor(8, slow);
    std::atomic<int> sawUnfinished{0};
    ParallelFor(8, [&](int) {
      plainBegun = true;
      sawUnfinished += startedDone.load() != 8;
    });
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(sawUnfinished.load(), 0);
  }
}

// Loops started from inside a body run there, on that thread, whichever kind either one is.
TEST(ParallelFor, LoopsInsideALoopBesideOrAStartedOneRunInline) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    ThreadCountScope scope(threads);
    std::atomic<int> startedInner{0}, besideInner{0}, strayThreads{0};
    const std::function<void(int)> started = [&](int) {
      const std::thread::id self = std::this_thread::get_id();
      ParallelForBeside(5, [&](int) {
        strayThreads += std::this_thread::get_id() != self;
        startedInner.fetch_add(1);
      });
    };
    StartParallelFor(40, started);
    ParallelForBeside(30, [&](int) {
      const std::thread::id self = std::this_thread::get_id();
      const auto inner = [&](int) {
        strayThreads += std::this_thread::get_id() != self;
        besideInner.fetch_add(1);
      };
      ParallelFor(3, inner);
      ParallelForBeside(3, inner);
    });
    JoinParallelFor();
    EXPECT_EQ(startedInner.load(), 40 * 5);
    EXPECT_EQ(besideInner.load(), 30 * 6);
    EXPECT_EQ(strayThreads.load(), 0);
  }
}

// The default is one worker per core this process may use, so a run held to fewer cores (taskset,
// a container) does not start workers that only take turns.
TEST(ParallelFor, DefaultCountIsTheCoresThisProcessMayUse) {
  const int before = ThreadCount();
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  for (const int allowed : {1, 2}) {
    if (CPU_COUNT(&all) < allowed) continue;
    cpu_set_t few;
    CPU_ZERO(&few);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < allowed; ++cpu) {
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &few);
        ++taken;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(few), &few), 0);
    SetThreadCount(0);
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(ThreadCount(), allowed);
  }
  SetThreadCount(0);
  EXPECT_EQ(ThreadCount(), std::min(CPU_COUNT(&all), kMaxThreads));
  SetThreadCount(before);
}

// The shell's pool serves while installed and ends its workers when it goes; the draws queued for
// it land first, and the free functions go back to the pool of one thread, so a second run in
// the process starts from nothing left over.
TEST(WorkerPool, AnInstalledPoolServesUntilItGoes) {
  Canvas canvas(16, 16);
  const int before = ThreadCount();
  {
    WorkerPool pool(3);
    InstallWorkers(&pool);
    EXPECT_EQ(ThreadCount(), 3);
    std::vector<std::atomic<int>> runs(100);
    ParallelFor(100, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
    for (int i = 0; i < 100; ++i) EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << i;
    // Queued for the pool's workers.
    canvas.Draw(Plain(), D3DPT_TRIANGLELIST, Quad(-0.5f, -0.5f, 15.5f, 15.5f, 0xFF336699));
  }
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_EQ(canvas.At(0, 0) & 0xFFFFFF, 0x336699u);
  EXPECT_EQ(canvas.At(15, 15) & 0xFFFFFF, 0x336699u);
}

}  // namespace
}  // namespace raster::testing
