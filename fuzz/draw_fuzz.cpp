// The two inputs whose numbers reach the device: a fuzzed "pp.dat" (DRAW_INPUT 0) drawn as the
// sky effect's soft body, and a fuzzed "kk4.msh" (1) drawn as the scene effect, each through the
// headless software device, frame after frame.
#include <string>
#include <vector>

#include "effects/scene/scene_effect.h"
#include "effects/sky/sky_flares_effect.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::SetUpDemo();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietStderr quiet;
#if DRAW_INPUT == 0
  auto archive = fuzz::OneEntryArchive("pp.dat", data, size);
  MorphMeshData mesh;
  if (!ReadMorphMeshData(*archive, "pp.dat", mesh).empty()) return 0;
  // The effect with its pictures is made once; each input replaces its body.
  static SkyFlaresEffect* effect = [] {
    auto* made = new SkyFlaresEffect(dataArchive);
    made->Init();
    made->Activate();
    return made;
  }();
  effect->mesh.Build(mesh);
  for (const int command : {140, 142, 142, 145, 146}) effect->OnCommand(command);
  for (int frame = 0; frame < 3; ++frame) {
    effect->Tick();
    fuzz::DrawFrame(*effect, [] { effect->Render(); });
  }
#else
  static const uint32_t texture = TheRenderer().LoadTexture(dataArchive, "stone.tga", 0);
  static const uint32_t fire = TheRenderer().LoadTexture(dataArchive, kFireTextureName, 6);
  SceneLoadResult result = LoadSceneFromBytes("kk4.msh", std::vector<uint8_t>(data, data + size),
                                              [](const char*) { return texture; });
  if (!result.scene) return 0;
  SceneEffect effect;
  effect.viewport = {0, 0, 160, 120};
  effect.Prepare(std::move(result.scene), fire);
  effect.Activate();
  const float length = effect.scene->sceneLength;
  for (const float dt : {0.0f, 37.0f, length * 0.5f / kKeysPerMillisecond, 1000.0f}) {
    fuzz::DrawFrame(effect, [&] { effect.RenderSceneFrame(dt); });
  }
#endif
  return 0;
}
