// The scene effect with the content builder's scene: loading the file, and one drawn frame on the
// headless software device at 640 x 480 and 1920 x 1080, with the polygons drawn and the vertices
// projected per frame. Frames step through the whole camera path, one second of it per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "archive/data_archive.h"
#include "effects/scene/scene_effect.h"
#include "math/fast_sqrt.h"
#include "platform/options.h"
#include "render/renderer.h"
#include "sequencing/random_table.h"
#include "support/demo_device.h"

namespace {

const std::string kScenePath = std::string(ZORVAK_DATA_DIR) + "/kk4.msh";

// The archive and a device of the given size; the device is made again when the size changes.
bool SetUpDemo(uint32_t width, uint32_t height) { return SetUpDemoDevice(width, height); }

SceneTextureLoader ArchiveTextures() {
  return [](const char* name) { return TheRenderer().LoadTexture(dataArchive, name, 0); };
}

void BM_LoadScene(benchmark::State& state) {
  if (!SetUpDemo(640, 480)) {
    state.SkipWithError("no archive or device");
    return;
  }
  // Textures are counted once: later loads find nothing new to make, as each run would.
  const SceneTextureLoader noTextures = [](const char*) { return 0u; };
  for (auto _ : state) {
    SceneLoadResult result = LoadScene(kScenePath, noTextures);
    if (!result.scene) {
      state.SkipWithError(result.error.c_str());
      return;
    }
    size_t triangles = 0;
    for (const SceneGroup& group : result.scene->groups) {
      for (const SceneObject& object : group.objects) triangles += object.faces.size();
    }
    const float keys = result.scene->sceneLength;
    SceneEffect effect;
    effect.Prepare(std::move(result.scene), 0);
    benchmark::DoNotOptimize(effect.octree.polygons.data());
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["static"] = static_cast<double>(effect.octree.polygons.size());
    state.counters["cameraKeys"] = keys;
  }
}

void BM_SceneFrame(benchmark::State& state) {
  const auto width = static_cast<uint32_t>(state.range(0));
  const auto height = static_cast<uint32_t>(state.range(1));
  if (!SetUpDemo(width, height)) {
    state.SkipWithError("no archive or device");
    return;
  }
  SceneLoadResult result = LoadScene(kScenePath, ArchiveTextures());
  if (!result.scene) {
    state.SkipWithError(result.error.c_str());
    return;
  }
  SceneEffect effect;
  effect.viewport = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  effect.Prepare(std::move(result.scene),
                 TheRenderer().LoadTexture(dataArchive, kFireTextureName, kPictureTga32));
  effect.Activate();
  uint64_t polygons = 0;
  uint64_t vertices = 0;
  for (auto _ : state) {
    DrawDemoFrame(effect, [&] { effect.RenderSceneFrame(27.3f); });
    polygons += effect.octree.polygonsDrawn;
    vertices += effect.octree.verticesProjected + effect.moving.verticesProjected;
  }
  state.counters["polygons/frame"] =
      benchmark::Counter(static_cast<double>(polygons), benchmark::Counter::kAvgIterations);
  state.counters["vertices/frame"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_LoadScene)->Name("SceneEffect/LoadScene")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneFrame)
    ->Name("SceneEffect/Frame")
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Iterations(85)  // one frame per second of the camera path, the whole path once
    ->Unit(benchmark::kMillisecond);

}  // namespace
