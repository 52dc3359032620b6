// The metaball field's update on both grids with the effects' own sources (1, 2 and 4 threads),
// the mesh pass alone (1, 2 and 4 threads),
// and one whole frame of each blob effect at 640 x 480 on the headless software device.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <type_traits>

#include "archive/data_archive.h"
#include "effects/blobs/blob_room_effect.h"
#include "effects/blobs/blob_tunnel_effect.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "platform/raster/raster.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"
#include "shell/effect_resources.h"
#include "support/demo_device.h"

namespace {

// Both benchmarks that draw call this first and skip themselves when it returns false. The two
// grid updates never call it, so they run without an archive or device.
bool SetUpDemo() { return SetUpDemoDevice(640, 480); }

// The room's ball and ring at one point of their path, in the walls mode.
void BM_RoomGridUpdate(benchmark::State& state) {
  // Built before the timed loop, so its construction is not measured and all iterations update the
  // same grid.
  FieldGrid grid(20, 10, 20, 130.5f);
  raster::SetThreadCount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The sources are made anew each iteration and handed to the grid as raw pointers that this
    // loop never deletes, so the timing includes their allocation as well as the update.
    grid.ClearSources();
    auto* ball = new BiasedPointSource;
    ball->SetPosition(12.0f, 3.0f, 9.0f);
    ball->SetStrength(4.0f);
    grid.AddSource(ball);
    auto* ring = new RingSource;
    ring->SetPosition(8.0f, 4.0f, 8.0f);
    ring->SetRadius(13.0f);
    ring->SetRingStrength(3.0f);
    ring->SetAxis(0.0f, 1.0f, 0.0f);
    grid.AddSource(ring);
    grid.Update(FieldGrid::kWalls);
    benchmark::DoNotOptimize(grid.TriangleCount());
  }
  // The thread count outlives this function, so it is put back to 1 for benchmarks such as
  // BM_Frame that set none of their own.
  raster::SetThreadCount(1);
  state.counters["triangles"] = grid.TriangleCount();
}

// Two balls and a grown ring in the tunnel grid, rebuilt (mode 0) or trailing (mode 1).
void BM_TunnelGridUpdate(benchmark::State& state) {
  FieldGrid grid(20, 20, 20, 15.5f);
  const int mode = static_cast<int>(state.range(0));
  raster::SetThreadCount(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    grid.ClearSources();
    // Each row is x, y, z and strength: the first ball sits at (8, 10, 9) with strength 1.3.
    const float balls[2][4] = {{8.0f, 10.0f, 9.0f, 1.3f}, {11.0f, 7.0f, 13.0f, 2.0f}};
    for (const auto& b : balls) {
      auto* ball = new PointSource;
      ball->SetPosition(b[0], b[1], b[2]);
      ball->SetStrength(b[3]);
      grid.AddSource(ball);
    }
    auto* ring = new RingSource;
    ring->SetPosition(10.0f, 9.0f, 8.0f);
    ring->SetRadius(4.0f);
    ring->SetRingStrength(1.2f);
    ring->SetAxis(0.0f, 1.0f, 0.0f);
    grid.AddSource(ring);
    grid.Update(mode);
    benchmark::DoNotOptimize(grid.TriangleCount());
  }
  raster::SetThreadCount(1);
  state.counters["triangles"] = grid.TriangleCount();
}

// What the shell hands the effects for a run.
EffectResources& Shared() {
  // Made on the first call and kept until exit, so an effect and the benchmark reading its grid
  // see the same object.
  static EffectResources resources;
  return resources;
}

// One effect per type serves all runs. The choice must be made at compile time because the
// branches return different types; a type other than these two would not compile.
template <typename EffectType>
EffectType& BenchEffect() {
  if constexpr (std::is_same_v<EffectType, BlobRoomEffect>) {
    static BlobRoomEffect effect(Shared().roomGrid);
    return effect;
  } else {
    static BlobTunnelEffect effect(Shared().tunnelGrid, Shared().tunnelCaster);
    return effect;
  }
}

// Times the mesh pass over a grid that one untimed Render has filled, with the scene's begin and
// end but no present.
void BM_DrawBlobMesh(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  BlobRoomEffect& effect = BenchEffect<BlobRoomEffect>();
  effect.Init();
  effect.Activate();
  effect.Render();  // fills the room grid
  const BlobMeshParameters parameters = effect.MeshParameters();
  static D3DTLVERTEX vertices[kBlobVertexCapacity];
  Renderer& renderer = TheRenderer();
  raster::SetThreadCount(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    renderer.Device()->BeginScene();
    DrawBlobMesh(Shared().roomGrid, parameters, vertices);
    renderer.Device()->EndScene();
  }
  raster::SetThreadCount(1);
  state.counters["triangles"] = Shared().roomGrid.TriangleCount();
}

// The library may call this several times to settle the iteration count, so Init and Activate can
// run repeatedly on the same effect.
template <typename EffectType>
void BM_Frame(benchmark::State& state) {
  if (!SetUpDemo()) {
    state.SkipWithError("no archive or device");
    return;
  }
  EffectType& effect = BenchEffect<EffectType>();
  effect.Init();
  effect.Activate();
  for (auto _ : state) {
    DrawDemoFrame(effect);
  }
}

// Wall-clock time is needed because the default counts only the main thread's CPU time and would
// leave out the workers' share.
BENCHMARK(BM_RoomGridUpdate)
    ->Name("FieldGrid/UpdateRoomWalls")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
// Two modes by three thread counts give six runs; the mode comes first, matching range(0) and
// range(1) above.
BENCHMARK(BM_TunnelGridUpdate)
    ->Name("FieldGrid/UpdateTunnel")
    ->ArgNames({"mode", "threads"})
    ->ArgsProduct({{FieldGrid::kReset, FieldGrid::kTrail}, {1, 2, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawBlobMesh)
    ->Name("DrawBlobMesh/Room640x480")
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame<BlobRoomEffect>)
    ->Name("BlobRoomEffect/Frame640x480")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame<BlobTunnelEffect>)
    ->Name("BlobTunnelEffect/Frame640x480")
    ->Unit(benchmark::kMillisecond);

}  // namespace
