/*
 * Draws each frame in two layers: a tube cast from an eye on a looping path, then a metaball mesh
 * over it. Elapsed milliseconds move the eye, the tube and the key-point loops, while the flash
 * runs down in Tick and is blended between ticks for display. Render fixes the order: the cast
 * sets the light and the blob offsets, the tube is drawn, the offsets are scaled to the screen,
 * the waiting command is applied, and only then is the field built and drawn. A command therefore
 * changes the balls and ring in the same frame but the tube only in the next.
 */
#include "effects/blobs/blob_tunnel_effect.h"

#include <algorithm>
#include <memory>

#include "archive/data_archive.h"
#include "effects/blobs/blob_path.h"
#include "platform/win32/win32.h"

namespace {

constexpr float kStepsPerMs = 0.033333335f;  // animation steps of 30 ms
constexpr float kTubeSpeed = 1.5f;
// A segment lasts about a second: 1000 ms is 33.3 steps, and 33.3 * 0.03 is 1.0.
constexpr float kBallSpeed = 0.03f;
constexpr float kEyeSpeed = 0.045f;
constexpr float kFlashPerTick = 100.0f;

// The loops of key points (grid units) of the two balls and the ring's centre.
constexpr float kKeyPoints[3][5][3] = {
    {{10, 10, 10}, {3, 10, 10}, {10, 17, 10}, {10, 10, 3}, {0, 0, 0}},
    {{10, 10, 17}, {3, 10, 10}, {10, 4, 17}, {10, 4, 10}, {3, 10, 10}},
    {{10, 10, 10}, {17, 3, 10}, {10, 10, 3}, {3, 10, 10}, {10, 10, 10}},
};

uint32_t Channel(float value) {
  return static_cast<uint32_t>(static_cast<int32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

BlobTunnelEffect::BlobTunnelEffect(FieldGrid& gridToUse, TunnelCaster& tunnelToUse)
    : grid(gridToUse), tunnel(tunnelToUse), lastTick(GetTickCount()) {
  // Each loop is followed by its first three points again, so every segment has four.
  for (int b = 0; b < 3; ++b) {
    // The first loop has four keys, so its fifth table entry is not read. The longest copy, 5 + 3
    // = 8 points, must fit in kKeySlots.
    for (int k = 0; k < ballKeyCount[b] + 3; ++k) {
      const float* point = kKeyPoints[b][k % ballKeyCount[b]];
      ballKeys[b][k] = {point[0], point[1], point[2]};
    }
  }
}

void BlobTunnelEffect::Init() {
  Renderer& renderer = TheRenderer();
  wallTexture = renderer.LoadTexture(dataArchive, "bmeta3.tga", kPictureTga24);
  blobTexture = renderer.LoadTexture(dataArchive, "bmeta6.tga", kPictureTga24);
  FillRandomPath(eyePath, kEyePathCount);
  UseScreen(static_cast<float>(renderer.Width()), static_cast<float>(renderer.Height()));
}

void BlobTunnelEffect::UseScreen(float w, float h) {
  screenW = w;
  screenH = h;
  // A wide mode shows more of the tube at the sides with the same vertical view; exactly 1 in
  // every 4:3 mode.
  tunnel.SetWidthScale(screenW * 3.0f / (screenH * 4.0f));
}

// Keep must see the value before the change and Settle the one after it, so that ShownFlash can
// blend the two. From 1000 the flash reaches its rest of -1000 in 20 ticks.
void BlobTunnelEffect::Tick() {
  flashBefore.Keep(flash);
  if (flash > kFlashRest) flash -= kFlashPerTick;
  flashBefore.Settle(flash);
}

float BlobTunnelEffect::ShownFlash() const {
  return flashBefore.Valid() ? Mix(flashBefore.Previous(), flash, FrameAlpha()) : flash;
}

int BlobTunnelEffect::OnCommand(int command) {
  // There is one slot: a second command before the next Render replaces the first.
  pendingCommand = command & 0xFF;
  return 0;
}

void BlobTunnelEffect::Activate() {
  // Without this the first frame after a switch could blend from a flash value of the previous
  // activation.
  flashBefore.Forget();
  IDirect3DDevice3* device = TheRenderer().Device();
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  device->SetTexture(1, nullptr);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void BlobTunnelEffect::AdvanceAndCast() {
  const uint32_t now = GetTickCount();
  // The subtraction is unsigned, so it stays right when the tick counter wraps to zero.
  const float step = static_cast<float>(now - lastTick) * kStepsPerMs;
  lastTick = now;
  tunnel.Advance(step * kTubeSpeed);

  ballT += step * kBallSpeed;
  if (ballT >= 1.0f) {
    ballT = NextSegmentT(ballT);
    // All three loops share ballT but wrap at their own lengths, 4, 5 and 5, so the joint pattern
    // repeats after 20 segments.
    for (int b = 0; b < 3; ++b) {
      if (++ballSegment[b] >= ballKeyCount[b]) ballSegment[b] = 0;
    }
  }
  eyeT += step * kEyeSpeed;
  if (eyeT >= 1.0f) {
    eyeSegment += 1.0f;
    eyeT = NextSegmentT(eyeT);
    if (eyeSegment >= static_cast<float>(kEyePathCount)) eyeSegment = 0.0f;
  }

  TheRenderer().BindTexture(wallTexture);

  const Vector3 eye = PathPoint(eyePath, static_cast<int>(eyeSegment), eyeT);
  blobOffX = 50.0f * eye.x;
  blobOffY = 50.0f * eye.y;
  blobCamZ = 500.0f * eye.x - 2000.0f;

  tunnel.SetOrigin(eye.x, eye.y, 0.0f);
  // The fixed 10 keeps the length above zero, so the division is always defined. Tube and mesh
  // share this direction.
  light = Vector3(0.3f * blobOffX, 10.0f, lightZ);
  light /= light.Length();
  tunnel.SetLampPoint(light.x, light.y, light.z);
  // Cubing keeps the sign and leaves the middle nearly still: an offset of 25 gives about 0.014,
  // one of 50 about 0.11.
  tunnel.SetYaw(blobOffY * blobOffY * blobOffY * 9e-07f);
  tunnel.SetGlowPoint(0.0f, 0.0f, ShownFlash());
  tunnel.CastAll();

  springVel = (springVel - (springPos - springTarget) * springStiffness) * springDamping;
  springPos += springVel;
  // The cast is already done, so this twist can show in the next frame's tube at the earliest.
  tunnel.SetTwist(springPos);
}

void BlobTunnelEffect::DrawTube() {
  constexpr int kColumns = TunnelCaster::kGridSize;
  const float cellW = screenW / static_cast<float>(kTubeRows);
  const float cellH = screenH / static_cast<float>(kTubeRows);
  const TunnelSample* samples = tunnel.Samples();
  auto vertex = [&](int row, int column) {
    const TunnelSample& s = samples[row * kColumns + column];
    const uint32_t g = Channel(1.0f - s.shade);
    // Less glow value means more red: 0 gives a specular of 255 red and 76 green and blue, 1 gives
    // none.
    const float e = std::clamp(1.0f - s.glow, 0.0f, 1.0f);
    const uint32_t red = Channel(e);
    const uint32_t dim = Channel(0.3f * e);
    return D3DTLVERTEX{
        cellW * static_cast<float>(column), cellH * static_cast<float>(row),          0.8f, 1.0f,
        0xFF000000u | g << 16 | g << 8 | g, 0xFF000000u | red << 16 | dim << 8 | dim, s.u,  s.v};
  };
  D3DTLVERTEX* out = tube;
  // All rows form one strip. The two triangles linking a row's right end to the next row's left
  // end wind the opposite way to the visible ones, so the D3DCULL_CCW set in Activate drops them.
  // This relies on the even number of vertices per row.
  for (int r = 0; r < kTubeRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      *out++ = vertex(r + 1, c);
      *out++ = vertex(r, c);
    }
  }
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, tube,
                                        kTubeVertexCount, 0);
}

void BlobTunnelEffect::ApplyCommand() {
  switch (pendingCommand) {
    case 201:
      ringMode = 1;
      break;
    case 202:
      ringMode = 2;
      break;
    case 203:
      fieldMode = 1;
      break;
    case 204:
      fieldMode = 3;
      break;
    case 205:
      fieldMode = 4;
      break;
    case 206:
      flash = 1000.0f;
      // The flash starts at full strength, not part of the way there.
      flashBefore.Cut(flash);
      // Other commands stay pending and are harmlessly set again each frame; this one must be
      // cleared, or the flash would restart every frame and never run down.
      pendingCommand = kNoCommand;
      break;
    case 207:
      springTarget = 0.3f;
      break;
    case 208:
      springTarget = 0.0f;
      break;
    case 209:
      springTarget = -0.3f;
      break;
    default:
      break;
  }
}

void BlobTunnelEffect::BuildField() {
  grid.ClearSources();
  Vector3 keys[3];
  for (int b = 0; b < 3; ++b) keys[b] = PathPoint(ballKeys[b], ballSegment[b], ballT);
  for (int b = 0; b < 2; ++b) {
    auto* ball = new PointSource;
    ball->SetPosition(keys[b].x, keys[b].y, keys[b].z);
    ball->SetStrength(ballStrength[b]);
    ball->SetColor(0.0f, 0.0f, 1.0f);
    grid.AddSource(ball);
  }
  auto* ring = new RingSource;
  ring->SetPosition(keys[2].x, keys[2].y, keys[2].z);
  ring->SetRadius(ringRadius);
  ring->SetRingStrength(ringStrength);
  ring->SetColor(1.0f, 1.0f, 1.0f);
  ring->SetAxis(0.0f, 1.0f, 0.0f);
  grid.AddSource(ring);
  grid.Update(fieldMode, TheRenderer().PictureWanted());

  // Runs after Update, so the new size counts from the next frame. In mode 1 the starting values,
  // radius 0 and strength 3.5, both pass their limits after 58 frames; the last step may overshoot
  // slightly.
  if (ringMode == 1) {
    if (ringRadius < 4.0f) ringRadius += 0.07f;
    if (ringStrength > 1.2f) ringStrength -= 0.04f;
  } else if (ringMode == 2) {
    if (ringRadius > 0.0f) ringRadius -= 0.04f;
    if (ringStrength > 0.0f) ringStrength -= 0.01f;
  }
}

float BlobTunnelEffect::PictureWidth() const { return screenH * 4.0f / 3.0f; }

BlobMeshParameters BlobTunnelEffect::MeshParameters() const {
  BlobMeshParameters parameters{70.0f,        blobCamZ,        blobOffX,      blobOffY, light,
                                ShownFlash(), FlashTint::kRed, 0.0020833334f, screenW,  screenH};
  // The balls and the ring stay round in a wide mode, as the tube around them does.
  parameters.pictureW = PictureWidth();
  return parameters;
}

void BlobTunnelEffect::Render() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  renderer.SetAlphaBlend(0);
  AdvanceAndCast();

  device->SetRenderState(D3DRENDERSTATE_WRAPU, FALSE);
  // Wrapping makes v take the short way across the seam: from 0.95 to 0.05 it spans 0.1, not 0.9.
  // It is switched off again before the blobs.
  device->SetRenderState(D3DRENDERSTATE_WRAPV, TRUE);
  // The frame is not cleared first, so the tube must cover whatever depths are left from before.
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  DrawTube();
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);

  // The offset follows the eye across the 4:3 picture of the frame's height, as the tube does.
  blobOffX = blobOffX * PictureWidth() * 0.0015625f;
  // The factors are 1/640 and 1/480, so 640x480 leaves the offsets unchanged. Scaling has to
  // follow the cast, which derives light and yaw from the unscaled values and sets them afresh
  // each frame.
  blobOffY = blobOffY * screenH * 0.0020833334f;
  ApplyCommand();
  device->SetRenderState(D3DRENDERSTATE_WRAPU, FALSE);
  device->SetRenderState(D3DRENDERSTATE_WRAPV, FALSE);
  BuildField();

  renderer.BindTexture(blobTexture);
  DrawBlobMesh(grid, MeshParameters(), vertices);
}
