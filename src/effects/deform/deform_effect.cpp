#include "effects/deform/deform_effect.h"

#include <algorithm>

#include "archive/data_archive.h"
#include "platform/win32/win32.h"

namespace {

constexpr float kStripDepth = 0.9f;

struct Preset {
  int32_t mode;
  float phase;
  float uOffset;
  float vOffset;
  float angleSpeed;
  float phaseSpeed;
  float uSpeed;
  bool setsTube;  // wobble 0.5 and the glow point below
  float glowZ;
  int layer;
  float repeat;  // copies of the picture per unit of u and v
};

// Commands 200 to 207. Every preset starts the angle at 0 and stops vSpeed. Three are kept slower
// than the set they come from, so that the picture moves rather than flickers: the waves scroll
// at a quarter of the speed (at full speed the pattern jumps about a seventh of the screen a step
// and consecutive frames look unrelated); the turning zoom opens out to about 20 repeats of the
// picture rather than 40, where it shimmers; the zoom through the picture starts where that left
// it, not from 100 repeats, and falls to its one texel over the two bars it is shown. The first
// warp turns at two fifths of the speed and its ripple slows as it goes rather than quickening:
// turned further, or quicker, its fine ripple outruns the sample grid and the picture tears into
// squares at the frame's corners.
// Two are kept from magnifying the 256-texel pictures into a blur at 1280 x 720. The first tube
// turns a fifth as fast (1 degree over its two bars rather than 5): turned further, the narrow
// view leaves the tube's far end and looks at the wall beside the eye, a texel over ten pixels;
// both tubes lay the picture twice round and along the wall. The last zoom starts at 24 (one and
// a half pictures across the frame, three pixels a texel at 1280 x 720) rather than at 4, a sixth
// of the picture filling the frame.
constexpr Preset kPresets[] = {
    {DeformCaster::kWarp, 5.0f, 5.0f, 0.0f, -0.02f, 0.01f, -0.015f, false, 0.0f, 0, 1.0f},
    {DeformCaster::kWaves, 10.0f, 19.5f, 19.5f, 0.01f, 0.1f, 0.005f, false, 0.0f, 0, 1.0f},
    {DeformCaster::kTube, 0.0f, 0.0f, 0.0f, 0.008f, 0.01f, 0.03f, true, -1000.0f, 0, 2.0f},
    {DeformCaster::kWarp, 0.0f, 0.0f, 0.0f, 0.0f, -0.05f, 0.03f, false, 0.0f, 1, 1.0f},
    {DeformCaster::kRotozoom, 0.0f, 5.0f, 0.0f, -0.02f, 0.3f, 0.015f, false, 0.0f, 0, 1.0f},
    {DeformCaster::kRotozoom, 22.0f, 5.0f, 0.0f, 0.04f, -0.36f, 0.015f, false, 0.0f, 0, 1.0f},
    {DeformCaster::kTube, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, -0.01f, true, 1500.0f, 1, 2.0f},
    {DeformCaster::kRotozoom, 24.0f, 0.0f, 0.0f, 0.0f, 0.3f, -0.01f, true, 1500.0f, 1, 1.0f},
};
static_assert(sizeof(kPresets) / sizeof(kPresets[0]) ==
              DeformEffect::kLastPreset - DeformEffect::kFirstPreset + 1);

uint32_t Channel(float value) { return static_cast<uint32_t>(value * 255.0f); }

}  // namespace

DeformEffect::DeformEffect(DeformCaster& casterRef)
    : caster(casterRef),
      lastTick(GetTickCount()),
      strip(std::make_unique<D3DTLVERTEX[]>(kStripArraySize)) {}

void DeformEffect::Init() {
  Renderer& renderer = TheRenderer();
  layerTexture = renderer.LoadTexture(dataArchive, "bmeta6.tga", kPictureTga24);
  baseTexture = renderer.LoadTexture(dataArchive, "bmeta3.tga", kPictureTga24);
  screenW = static_cast<float>(renderer.Width());
  screenH = static_cast<float>(renderer.Height());
  // Exactly 1 in every 4:3 mode.
  caster.SetWidthScale(screenW * 3.0f / (screenH * 4.0f));
}

int DeformEffect::OnCommand(int command) {
  pendingCommand = command & 0xFF;
  return 0;
}

void DeformEffect::Activate() {
  TheRenderer().Device()->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
}

void DeformEffect::Render() {
  const uint32_t now = GetTickCount();
  const float step = static_cast<float>(now - lastTick) * kStepsPerMs;
  lastTick = now;
  RenderFrame(step);
}

void DeformEffect::ApplyPendingPreset() {
  if (pendingCommand < kFirstPreset || pendingCommand > kLastPreset) return;
  const Preset& p = kPresets[pendingCommand - kFirstPreset];
  caster.SetMode(p.mode);
  caster.SetAngle(0.0f);
  caster.SetPhase(p.phase);
  caster.SetUOffset(p.uOffset);
  caster.SetVOffset(p.vOffset);
  caster.SetAngleSpeed(p.angleSpeed);
  caster.SetPhaseSpeed(p.phaseSpeed);
  caster.SetUSpeed(p.uSpeed);
  caster.SetVSpeed(0.0f);
  if (p.setsTube) {
    caster.SetWobble(0.5f);
    caster.SetGlowPoint(0.0f, 0.0f, p.glowZ);
  }
  layer = p.layer;
  textureRepeat = p.repeat;
  pendingCommand = 0;
}

void DeformEffect::StepSpring() {
  springVel = (springVel - (springPos - springTarget) * springStiffness) * springDamping;
  springPos += springVel;
  caster.SetTwist(springPos);
}

void DeformEffect::BuildStrip() {
  constexpr int kGrid = TunnelCaster::kGridSize;
  const TunnelSample* samples = caster.Samples();
  const float cellW = screenW / static_cast<float>(kGrid - 1);
  const float cellH = screenH / static_cast<float>(kGrid - 1);
  auto vertex = [&](int row, int column) {
    const TunnelSample& s = samples[row * kGrid + column];
    const uint32_t grey = Channel(std::clamp(1.0f - s.shade, 0.0f, 1.0f));
    const float e = std::clamp(1.0f - s.glow, 0.0f, 1.0f);
    const uint32_t dim = Channel(0.3f * e);
    return D3DTLVERTEX{cellW * static_cast<float>(column),
                       cellH * static_cast<float>(row),
                       kStripDepth,
                       1.0f,
                       0xFF000000u | grey << 16 | grey << 8 | grey,
                       0xFF000000u | Channel(e) << 16 | dim << 8 | dim,
                       s.u * textureRepeat,
                       s.v * textureRepeat};
  };
  D3DTLVERTEX* out = strip.get();
  for (int r = 0; r < kGrid - 1; ++r) {
    for (int c = 0; c < kGrid; ++c) {
      *out++ = vertex(r + 1, c);
      *out++ = vertex(r, c);
    }
  }
}

void DeformEffect::DrawStrip(uint32_t texture) {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  renderer.BindTexture(texture);
  device->SetRenderState(D3DRENDERSTATE_WRAPU, FALSE);
  device->SetRenderState(D3DRENDERSTATE_WRAPV, TRUE);
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  BuildStrip();
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, strip.get(), kStripVertexCount, 0);
}

void DeformEffect::RenderFrame(float step) {
  IDirect3DDevice3* device = TheRenderer().Device();
  caster.Advance(step);
  ApplyPendingPreset();
  caster.CastAll();
  StepSpring();

  // The rows follow one another in one strip; the two triangles that join a row to the next turn
  // the other way and span the screen, so they are culled here whatever cull mode the previous
  // effect left, and that mode is restored afterwards.
  DWORD cullMode = D3DCULL_CCW;
  device->GetRenderState(D3DRENDERSTATE_CULLMODE, &cullMode);
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);

  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  DrawStrip(baseTexture);

  if (layer == 1) {
    caster.Advance(kLayerLead * step);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    // The second picture's light parts lie over the first, its dark parts let the first through;
    // the sum never passes white. The overlay's factors, left from the frame before, would add
    // the two pictures up and white the screen out.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCCOLOR);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR);
    caster.CastAll();
    StepSpring();
    DrawStrip(layerTexture);
    caster.Advance(-kLayerLead * step);
  }

  device->SetRenderState(D3DRENDERSTATE_CULLMODE, cullMode);
  device->SetRenderState(D3DRENDERSTATE_WRAPU, FALSE);
  device->SetRenderState(D3DRENDERSTATE_WRAPV, FALSE);
}
