/*
 * Steps and draws the sky scene around one shared SkyParameters base, which the mesh, flare and
 * grid are handed as their owner. Tick works in order of dependence: zoom and projection, camera,
 * first light, grid, flare, second light, then mesh. Render draws a view mixed from the last two
 * steps and puts the stepped state back, so drawing does not feed into the motion. OnCommand
 * mostly sets velocities, stiffnesses and targets that play out over the following Ticks. Init
 * must load the textures before the first Render.
 */
#include "effects/sky/sky_flares_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "archive/data_archive.h"
#include "render/renderer.h"
#include "sequencing/demo_state.h"
#include "sequencing/random_table.h"

namespace {

constexpr double kHalfFieldOfView = 0.5235833525657654;
constexpr double kFieldOfView = 1.0471666666666668;
constexpr double kExplodeScale = 0.0006103701895199438;  // 20 / 32767
constexpr float kKickPerStrength = 0.011111111111111112f;
constexpr float kAnchorK = 0.15f;

}  // namespace

// The base class is complete before the members are built, so they can take *this; flare also
// takes mesh, which the class declares ahead of it.
SkyFlaresEffect::SkyFlaresEffect(DataArchive* archive)
    : mesh(*this), flare(*this, mesh), grid(*this) {
  std::fill(std::begin(textures), std::end(textures), kNoTexture);
  // A given archive supplies only the mesh: Init loads the pictures from dataArchive.
  DataArchive* source = archive != nullptr ? archive : dataArchive;
  if (source == nullptr) FatalError("Error reading pp.dat: no data archive is open");
  const std::string fault = mesh.Load(*source, kMorphMeshEntry);
  if (!fault.empty()) FatalError(fault.c_str());
}

void SkyFlaresEffect::Init() {
  Renderer& renderer = TheRenderer();
  screenWidth = renderer.Width();
  screenHeight = renderer.Height();
  aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  fieldOfView = 1.0471667f;
  projScale = static_cast<float>(1.0 / std::tan(kHalfFieldOfView));
  textures[kSecondSkySlot] = renderer.LoadTexture(dataArchive, "pfondo2.tga", kPictureTga24);
  textures[kReflectionSlot] = renderer.LoadTexture(dataArchive, "pcielom.tga", kPictureTga24);
  textures[kSkySlot] = renderer.LoadTexture(dataArchive, "pfondo.tga", kPictureTga24);
  char name[32];
  for (int k = 0; k < kShineFrames; ++k) {
    std::snprintf(name, sizeof name, "pShine%d.pcx", k);
    textures[kFirstShineSlot + k] = renderer.LoadTexture(dataArchive, name, kPicturePcxAlphaIndex);
  }
  for (int k = 0; k < kFlareShapes; ++k) {
    std::snprintf(name, sizeof name, "pFlare%d.pcx", k);
    textures[kFirstFlareSlot + k] = renderer.LoadTexture(dataArchive, name, kPicturePcxAlphaIndex);
  }
}

void SkyFlaresEffect::Tick() {
  viewBefore.Keep(ViewNow());
  // A damped spring pulls the zoom back to 1. After command 146 at rest, velocity -0.1 takes the
  // zoom to 0.9, the field of view from 60 to 54 degrees and projScale from 1.73 to about 1.96,
  // and the picture then swings back.
  zoomVelocity -= (zoom - 1.0f) * 0.1f;
  zoom += zoomVelocity;
  zoomVelocity *= 0.9f;
  fieldOfView = static_cast<float>(zoom * kFieldOfView);
  projScale = 1.0f / std::tan(fieldOfView / 2.0f);

  // orbitX0 and orbitX1 are turning speeds in degrees per step, each swinging undamped about zero.
  // Updating the velocity before the value keeps the swing from growing; orbitX0 takes roughly
  // 1150 steps for a full cycle.
  orbitV0 -= orbitX0 * 3e-5f;
  orbitV1 -= orbitX1 * 4e-5f;
  orbitX0 += orbitV0;
  orbitX1 += orbitV1;
  camera.azimuth += orbitX0;
  camera.polar += orbitX1;
  camera.Update();

  // The transform adds eye to each point, so the viewpoint lies at -eye and looks along -forward.
  // This light therefore sits 30 units behind the viewer.
  lights[0].position = camera.forward * 30.0f - camera.eye;
  grid.Tick();
  if (flareOn != 0) flare.Update();
  lights[1].position = flare.source;
  for (int c = 0; c < 3; ++c) lights[1].diffuse[c] = lights[1].specular[c] = flare.colour[c];
  mesh.Tick();
  viewBefore.Settle(ViewNow());
}

void SkyFlaresEffect::Render() {
  // A frame between two steps looks from the view part of the way from the step before; the
  // step's own view is back in place afterwards.
  const View now = ViewNow();
  const float alpha = FrameAlpha();
  if (alpha < 1.0f && viewBefore.Valid()) {
    const View& before = viewBefore.Previous();
    // Mixing angles and radius, then rebuilding, keeps the eye on its sphere instead of cutting
    // across it. Tick does not wrap the azimuth, so there is no jump at 360 degrees.
    camera.azimuth = Mix(before.camera.azimuth, now.camera.azimuth, alpha);
    camera.polar = Mix(before.camera.polar, now.camera.polar, alpha);
    camera.radius = Mix(before.camera.radius, now.camera.radius, alpha);
    camera.Update();
    projScale = Mix(before.projScale, now.projScale, alpha);
    flare.source = MixVector(before.sun, now.sun, alpha);
  }
  RenderNow();
  camera = now.camera;
  projScale = now.projScale;
  flare.source = now.sun;
}

void SkyFlaresEffect::RenderNow() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  renderer.BindTexture(textures[kReflectionSlot]);
  mesh.Draw();

  renderer.BindTextureStage(textures[kSkySlot], 0);
  renderer.BindTextureStage(textures[kSecondSkySlot], 1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  // The second sky picture reads the vertices' second coordinate set and is added to the lit first
  // one.
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  grid.Draw();

  // Stage 1 must be off again, or the second sky would also be added to the streaks and the flare.
  device->SetTexture(1, nullptr);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  // The streaks are shaded by their colours alone.
  renderer.BindTexture(kNoTexture);
  mesh.DrawMeteors();

  if (flareOn != 0) flare.Draw();
}

int SkyFlaresEffect::OnCommand(int command) {
  // Only the low byte selects the command; the result is 1 if it was handled, 0 if not.
  switch (command & 0xFF) {
    case 140:
      mesh.StartMorph(0.03f);
      break;
    case 141:
      mesh.StartMorph(0.1f);
      break;
    case 142:
      mesh.AddMeteors(1);
      break;
    case 143:
      mesh.AddMeteors(-1);
      break;
    case 144:
      meshAnchorK = meshAnchorK >= 0.01f ? 0.0f : kAnchorK;
      // Each vertex holds its own copy of the stiffness, so changing the shared value alone would
      // not reach them.
      for (MeshVertex& vertex : mesh.vertices) vertex.anchorK = meshAnchorK;
      break;
    case 145: {
      // A random draw of 0 gives strength 60 and 32767 gives 80; the grid's kick is a ninetieth of
      // that, 0.67 to 0.89.
      const float strength = static_cast<float>(NextRandom() * kExplodeScale + 60.0);
      mesh.Explode(strength, {0.0f, 0.0f, 0.0f});
      grid.Kick(strength * kKickPerStrength);
      break;
    }
    case 146:
      zoomVelocity -= 0.1f;
      break;
    case 147:
      mesh.morphSpeed = 0.04f;
      mesh.targetFrame = 0;
      mesh.morphing = 1;
      flareOn = 0;
      // Only the radius changes here; the eye and the transform follow at the next camera.Update.
      camera.radius = 65.0f;
      lightCount = 1;
      // The closer view shows at once, not moved to part of the way from the farther one.
      viewBefore.Cut(ViewNow());
      break;
    default:
      return 0;
  }
  return 1;
}

void SkyFlaresEffect::Activate() {
  TheRenderer().Device()->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  viewBefore.Forget();
  mesh.ForgetHistory();
  grid.ForgetHistory();
}
