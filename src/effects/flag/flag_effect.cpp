/*
 * Runs the flag scene: each tick steps the cloth and the text, and each frame draws the
 * background, the flag and the letters in that order. The effect is itself the parameter record
 * both parts read, so the screen size and projection that Init stores reach them without further
 * calls.
 */
#include "effects/flag/flag_effect.h"

#include <cmath>

#include "archive/data_archive.h"
#include "render/renderer.h"
#include "sequencing/demo_state.h"

namespace {

constexpr double kHalfFieldOfView = 0.5235833525657654;
const Vector3 kLightOffset{100.0f, 0.0f, 0.0f};

}  // namespace

FlagEffect::FlagEffect(DataArchive* archive) {
  // The cloth copies the stiffnesses and the text copies its three settings, so both are made
  // after the numbers are in place; the text draws its random placement last.
  cloth = std::make_unique<Cloth>(*this, Vector3{-108.0f, -100.0f, 0.0f},
                                  Vector3{106.0f, 100.0f, 0.0f}, kClothCells);
  // The cloth already exists here, but Step reads the wind through its owner reference, so the
  // order does not matter.
  wind = {0.0f, -0.7f, 0.4f};
  DataArchive* source = archive != nullptr ? archive : dataArchive;
  if (source == nullptr) FatalError("Error reading parchivo.txt: no data archive is open");
  const std::string fault = text.Load(*this, *source, kFlagTextEntry);
  if (!fault.empty()) FatalError(fault.c_str());
}

void FlagEffect::Init() {
  Renderer& renderer = TheRenderer();
  screenWidth = renderer.Width();
  screenHeight = renderer.Height();
  aspect = static_cast<float>(screenWidth) / static_cast<float>(screenHeight);
  // The half angle is about 30 degrees, so the scale is about 1.732.
  projScale = static_cast<float>(1.0 / std::tan(kHalfFieldOfView));
  textureSlots[kFlagSlot] = renderer.LoadTexture(dataArchive, "pbandera.tga", kPictureTga24);
  // The letters need the 32-bit picture: Render blends them by source alpha.
  textureSlots[kFontSlot] = renderer.LoadTexture(dataArchive, "pfuente.tga", kPictureTga32);
  textureSlots[kBackgroundSlot] =
      renderer.LoadTexture(dataArchive, "pfondobandera.tga", kPictureTga24);
}

void FlagEffect::Tick() {
  // The light is placed first because Step lights the vertices.
  lights[0].position = eye + kLightOffset;
  cloth->Step();
  text.Update();
}

int FlagEffect::OnCommand(int) { return 1; }

void FlagEffect::Activate() {
  cloth->ForgetHistory();
  text.ForgetHistory();
  IDirect3DDevice3* device = TheRenderer().Device();
  // Render does not set these three states, so it depends on this call to replace what another
  // effect left.
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  device->SetRenderState(D3DRENDERSTATE_WRAP0, 0);
}

void FlagEffect::DrawBackground() {
  const float w = static_cast<float>(screenWidth);
  const float h = static_cast<float>(screenHeight);
  const float corners[6][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1},
                               {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
  D3DTLVERTEX quad[6];
  for (int k = 0; k < 6; ++k) {
    // Depth 0.99 lies behind the flag, whose vertices start at 0.33; white colour and black
    // specular leave the picture unchanged.
    quad[k] = {corners[k][0], corners[k][1], 0.99f,         1.0f,
               0xFFFFFFFFu,   0xFF000000u,   corners[k][2], corners[k][3]};
  }
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 6, 0);
}

void FlagEffect::Render() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  renderer.BindTexture(textureSlots[kBackgroundSlot]);
  DrawBackground();

  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
  renderer.SetZEnable(TRUE);
  renderer.BindTexture(textureSlots[kFlagSlot]);
  cloth->Draw();

  // The letters carry depth 0.5, farther than the flag's 0.33 or so, and would vanish behind it if
  // the depth test stayed on.
  renderer.SetZEnable(FALSE);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  renderer.BindTexture(textureSlots[kFontSlot]);
  text.Draw();

  renderer.SetZEnable(TRUE);
}
