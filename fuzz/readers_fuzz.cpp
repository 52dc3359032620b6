// The readers of the demo's data, one chosen at build time (DATA_READER), each followed by what
// the demo does next with what it read, short of drawing: the text lines of the flag stepped,
// the soft body built, morphed, hit by meteors and stepped, the camera path of the ray tracer
// stepped, the scene prepared, the event script fired, the module's sync table looked up.
#include <string>
#include <vector>

#include "effects/flag/text_block.h"
#include "effects/raytrace/raytrace_effect.h"
#include "effects/scene/scene_effect.h"
#include "effects/sky/morph_mesh.h"
#include "fuzz_support.h"
#include "math/fast_sqrt.h"
#include "platform/sound/sync_reader.h"
#include "sequencing/event_script.h"
#include "sequencing/random_table.h"
#include "shell/app_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FillRandomTable();
  InitMathTables();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietStderr quiet;
#if DATA_READER == 0  // parchivo.txt
  auto archive = fuzz::OneEntryArchive(kFlagTextEntry, data, size);
  static FlagParameters owner;
  TextBlock block;
  const std::string fault = block.Load(owner, *archive, kFlagTextEntry);
  fuzz::Check(fault.empty() || block.lines.empty());
  for (int step = 0; step < 20; ++step) block.Update();
#elif DATA_READER == 1  // pp.dat
  auto archive = fuzz::OneEntryArchive("pp.dat", data, size);
  MorphMeshData mesh;
  if (!ReadMorphMeshData(*archive, "pp.dat", mesh).empty()) return 0;
  static SkyParameters owner;
  MorphMesh body(owner);
  body.Build(mesh);
  body.StartMorph(0.3f);
  body.AddMeteors(20);
  body.Explode(5.0f, Vector3{0.0f, 0.0f, 0.0f});
  for (int step = 0; step < 30; ++step) body.Tick();
#elif DATA_READER == 2  // datosray.dat
  auto archive = fuzz::OneEntryArchive("datosray.dat", data, size);
  static RayTraceEffect effect(archive.get());
  effect.keySegment = 0;
  effect.keyT = 0.0f;
  if (!effect.LoadCameraKeys(archive.get()).empty()) {
    fuzz::Check(effect.keyCount == 0);
    return 0;
  }
  for (int step = 0; step < 40; ++step) effect.Tick();
#elif DATA_READER == 3  // kk4.msh
  SceneLoadResult result = LoadSceneFromBytes("kk4.msh", std::vector<uint8_t>(data, data + size),
                                              [](const char*) { return 0u; });
  fuzz::Check((result.scene == nullptr) != result.error.empty());
  if (!result.scene) return 0;
  SceneEffect effect;
  effect.viewport = {0, 0, 160, 120};
  effect.Prepare(std::move(result.scene), 0);
#elif DATA_READER == 4  // pefectos.txt
  fuzz::InputOnDisk file("pefectos.txt", data, size);
  LoadEventScriptFrom(file.Path());
  fuzz::Check(eventScript.recordCount <= kMaxScriptRecords);
#else                   // the module's sync commands
  platform::sound::XmSyncTable table;
  std::string error;
  const bool read = platform::sound::ReadXmSyncTable(data, size, &table, &error);
  fuzz::Check(read || !error.empty());
  for (size_t p = 0; p < table.patterns.size() && p < 256; ++p) {
    for (int row = -1; row <= 256; ++row) {
      if (const auto* syncs = table.At(static_cast<int>(p), row)) fuzz::Check(!syncs->empty());
    }
  }
  for (const uint8_t order : table.orders) table.At(order, 0);
#endif
  return 0;
}
