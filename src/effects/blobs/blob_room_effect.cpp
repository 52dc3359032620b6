#include "effects/blobs/blob_room_effect.h"

#include <cmath>

#include "archive/data_archive.h"
#include "effects/blobs/blob_path.h"
#include "platform/win32/win32.h"
#include "render/renderer.h"
#include "sequencing/motion.h"

namespace {

constexpr float kStepsPerMs = 0.033333335f;  // animation steps of 30 ms
constexpr float kPathSpeed = 0.025f;
// Receding, the mesh stops here: from 1400 away (the first value) the room's octagonal end and the
// empty picture beyond it fill a third of the frame.
constexpr float kFarthestCamZ = -1150.0f;
constexpr float kRecedePerStep = 4.0f;
constexpr float kFlashPerFrame = 100.0f;

}  // namespace

BlobRoomEffect::BlobRoomEffect(FieldGrid& gridToUse) : grid(gridToUse), lastTick(GetTickCount()) {}

void BlobRoomEffect::Init() {
  Renderer& renderer = TheRenderer();
  texture = renderer.LoadTexture(dataArchive, "bmeta3.tga", kPictureTga24);
  FillRandomPath(pathPoints, pathCount);
  screenW = static_cast<float>(renderer.Width());
  screenH = static_cast<float>(renderer.Height());
}

int BlobRoomEffect::OnCommand(int command) {
  pendingCommand = command & 0xFF;
  return 0;
}

void BlobRoomEffect::PreRender() { TheRenderer().ClearFrame(); }

void BlobRoomEffect::Activate() {
  IDirect3DDevice3* device = TheRenderer().Device();
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  device->SetTexture(1, nullptr);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void BlobRoomEffect::DrawBackground() {
  // The spring's velocity from the last frame stretches the picture; at rest the whole quad shows
  // the colour of its corner.
  const float s = springVel;
  const float corners[6][4] = {{0, 0, 0, 0},       {screenW, 0, s, 0},       {0, screenH, 0, s},
                               {screenW, 0, s, 0}, {screenW, screenH, s, s}, {0, screenH, 0, s}};
  D3DTLVERTEX quad[6];
  for (int v = 0; v < 6; ++v) {
    quad[v] = {corners[v][0], corners[v][1], 0.9f,          1.0f,
               0xFFFFFFFFu,   0xFF000000u,   corners[v][2], corners[v][3]};
  }
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 6, 0);
}

void BlobRoomEffect::Advance() {
  const uint32_t now = GetTickCount();
  const float step = static_cast<float>(now - lastTick) * kStepsPerMs;
  lastTick = now;

  pathT += step * kPathSpeed;
  if (pathT >= 1.0f) {
    pathSegment += 1.0f;
    pathT = NextSegmentT(pathT);
    if (pathSegment >= static_cast<float>(pathCount)) pathSegment = 0.0f;
  }
  TheRenderer().Device()->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);

  const Vector3 point = PathPoint(pathPoints, static_cast<int>(pathSegment), pathT);
  pathX = point.x;
  pathY = point.y;

  if (turnMode == 0) {
    camZ = -1000.0f;
  } else if (camZ >= kFarthestCamZ) {
    camZ -= step * kRecedePerStep;
  }

  light = Vector3(0.0f, 10.0f, lightZ);
  light /= light.Length();

  if (flash > kFlashRest) flash -= kFlashPerFrame;

  springVel = (springVel - (springPos - springTarget) * springStiffness) * springDamping;
  springPos += springVel;

  switch (pendingCommand) {
    case 201:
      turnMode = 1;
      springPos = springVel = springTarget = 0.0f;
      break;
    case 202:
      springTarget = 4.0f;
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
    case 210:
      springPos = springVel = springTarget = 0.0f;
      break;
    default:
      break;
  }
}

void BlobRoomEffect::BuildField() {
  grid.ClearSources();
  auto* ball = new BiasedPointSource;
  ball->SetPosition(6.0f * pathY + 10.0f, 3.0f, 6.0f * pathX + 10.0f);
  ball->SetStrength(4.0f);
  ball->SetColor(0.0f, 0.0f, 1.0f);
  grid.AddSource(ball);
  auto* ring = new RingSource;
  ring->SetPosition(10.0f - 6.0f * pathX, 5.0f - 2.0f * pathY, 10.0f - 6.0f * pathX);
  ring->SetRadius(13.0f);
  ring->SetRingStrength(3.0f);
  ring->SetAxis(0.0f, 0.7f, 0.0f);
  ring->SetColor(0.0f, 0.0f, 1.0f);
  grid.AddSource(ring);
  grid.Update(FieldGrid::kWalls, TheRenderer().PictureWanted());
}

void BlobRoomEffect::BendTriangles() {
  angle = springPos * 30.0f;
  BlobVertex* vertex = grid.Triangles();
  const int32_t count = grid.TriangleCount() * 3;
  if (turnMode == 0) {
    for (int32_t v = 0; v < count; ++v, ++vertex) {
      float* p = vertex->position;
      const float a = p[2] * angle * 0.0001f;
      const float c = std::cos(a);
      const float s = std::sin(a);
      const float x = p[0] * c - p[1] * s;
      p[1] = p[1] * c + p[0] * s;
      p[0] = x;
    }
  } else {
    const float a = angle * 0.05f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    for (int32_t v = 0; v < count; ++v, ++vertex) {
      float* p = vertex->position;
      const float x = p[0] * c - p[2] * s;
      p[2] = p[2] * c + p[0] * s;
      p[0] = x;
    }
  }
}

BlobMeshParameters BlobRoomEffect::MeshParameters() const {
  return {4.0f, camZ, 0.0f, 0.0f, light, flash, FlashTint::kBlue, 0.0020833f, screenW, screenH};
}

void BlobRoomEffect::Render() {
  Renderer& renderer = TheRenderer();
  renderer.Device()->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  renderer.SetAlphaBlend(0);
  renderer.BindTexture(texture);
  DrawBackground();
  Advance();
  BuildField();
  BendTriangles();
  DrawBlobMesh(grid, MeshParameters(), vertices);
}
