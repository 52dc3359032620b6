/*
 * Drives a keyframed scene on elapsed time. Init loads the scene and its textures and hands them
 * to Prepare, which must have run before a frame can be drawn. Activate takes the clock reading
 * that Render subtracts from, and Render turns the difference into keys for RenderSceneFrame. That
 * method draws at sceneTime, feeds the fire and then moves sceneTime on.
 */
#include "effects/scene/scene_effect.h"

#include <cstdio>

#include "archive/data_archive.h"
#include "platform/terminal_text.h"
#include "platform/timer/timer.h"
#include "render/picture_loaders.h"
#include "render/renderer.h"
#include "sequencing/demo_state.h"

void SceneEffect::Init() {
  Renderer& renderer = TheRenderer();
  viewport = {0, 0, renderer.Width(), renderer.Height()};
  SceneLoadResult loaded;
  {
    const PictureRequester requester(kSceneFileName);
    loaded = LoadScene(kSceneFileName, [](const char* name) {
      return TheRenderer().LoadTexture(dataArchive, name, kPictureTga24);
    });
  }
  if (!loaded.scene) {
    std::fprintf(stderr, "%s\n", platform::TerminalSafe(loaded.error).c_str());
    FatalError(loaded.error.c_str());
  }
  const uint32_t fireTexture = renderer.LoadTexture(dataArchive, kFireTextureName, kPictureTga32);
  Prepare(std::move(loaded.scene), fireTexture);
}

// The scene must not be null: it is moved into its member first, and the registration and the
// octree then read it from there.
void SceneEffect::Prepare(std::unique_ptr<Scene> loaded, uint32_t fireTexture) {
  scene = std::move(loaded);
  sceneTime = 0.0f;
  view.frameStamp = 0;
  RegisterMovingObjects(moving, *scene);
  fire.SetUp(fireTexture);
  BuildOctree(octree, *scene);
}

void SceneEffect::Activate() {
  lastReading = timeGetTime();
  IDirect3DDevice3* device = TheRenderer().Device();
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
}

void SceneEffect::Render() {
  IDirect3DDevice3* device = TheRenderer().Device();
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
  const uint32_t now = timeGetTime();
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 it gives 32
  // ms, about 0.87 keys.
  const float dt = static_cast<float>(now - lastReading) * kKeysPerMillisecond;
  lastReading = now;
  RenderSceneFrame(dt);
}

void SceneEffect::RenderSceneFrame(float dt) {
  if (!scene) return;
  // The fire and the overlay bind textures behind the cache's back: start each frame afresh.
  materialCache.Clear();
  UpdateSceneCamera(view, *scene, viewport, sceneTime);
  DrawMovingObjects(moving, sceneTime, view, scene->materials, materialCache);

  if (scene->torchNode != nullptr) {
    torchPosition = Matrix34::TransformPoint(SampleNode(*scene->torchNode, sceneTime), {});
  }
  // The flag is not reset when the scene loops, so the fixed fire is made once.
  if (!firstFrameDone) {
    fire.MakeEmitter({kFixedFireX, kFixedFireY, kFixedFireZ});
    firstFrameDone = true;
  }
  // A scene without a torch has no torch fire.
  if (scene->torchNode != nullptr && sceneTime > kTorchStartKey) fire.MoveTorch(torchPosition);
  if (sceneTime > kTorchStopKey && !torchStopped) {
    fire.StopTorch();
    torchStopped = true;
  }

  IDirect3DDevice3* device = TheRenderer().Device();
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
  DrawOctree(octree, {view, scene->materials, materialCache});
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);

  // The billboards blend over what is already in the frame and write no depth, so the solid
  // geometry goes first.
  UpdateFire(fire, dt);
  DrawFire(fire, view);

  sceneTime += dt;
  // A scene of 2730 keys loops after about 100 seconds; time past the end is dropped, not carried
  // over.
  if (sceneTime > scene->sceneLength) sceneTime = 0.0f;
}
