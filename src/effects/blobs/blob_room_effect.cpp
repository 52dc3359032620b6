#include "effects/blobs/blob_room_effect.h"

#include <algorithm>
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
// The light comes over the viewer's shoulder from above and to the left, so that the back wall,
// the floor, each side wall and the ceiling take different shades: (i, j, k) with j towards the
// viewer and k up.
constexpr float kLightSide = 3.5f;
constexpr float kLightUp = 5.5f;
// The drops: each follows the ball's path further along it (by whole segments) at its own size.
struct Drop {
  int segmentsAhead;
  float radius;  // grid cells
};
constexpr Drop kDrops[BlobRoomEffect::kDropCount] = {{34, 2.4f}, {67, 2.0f}, {17, 1.7f}};
// The walls' colour (the blobs stay the picture's own chrome), and how near a wall, in cells of
// the grid, the surface takes it.
constexpr float kWallColour[3] = {0.93f, 0.66f, 0.42f};
// The ring: a small torus roaming the middle of the room, behind its middle depth. With a radius
// of 13 cells, a thick tube and a centre swinging up to 18 cells from the middle and 8 cells deep,
// its arc swept close past the eye and filled half the view.
constexpr float kRingRadius = 4.0f;  // grid cells
constexpr float kRingStrength = 1.5f;
constexpr float kRingSwing = 2.5f;
constexpr float kRingDepth = 3.0f;
constexpr float kRingDepthSwing = 0.6f;
constexpr float kWallNear = 0.6f;
constexpr float kWallFar = 1.6f;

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
    quad[v] = {corners[v][0],     corners[v][1], 0.9f,          1.0f,
               kBackgroundColour, 0xFF000000u,   corners[v][2], corners[v][3]};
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

  light = Vector3(kLightSide, 10.0f, kLightUp * lightZ);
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
  ring->SetPosition(10.0f - kRingSwing * pathX, kRingDepth - kRingDepthSwing * pathY,
                    10.0f - kRingSwing * pathX);
  ring->SetRadius(kRingRadius);
  ring->SetRingStrength(kRingStrength);
  ring->SetAxis(0.0f, 0.7f, 0.0f);
  ring->SetColor(0.0f, 0.0f, 1.0f);
  grid.AddSource(ring);
  for (int d = 0; d < kDropCount; ++d) {
    const int segment = (static_cast<int>(pathSegment) + kDrops[d].segmentsAhead) % pathCount;
    const Vector3 p = PathPoint(pathPoints, segment, pathT);
    // Across and up like the ball, and nearer or farther with the path's third coordinate.
    drops[d] = Vector3(10.0f + 5.5f * p.y, 3.8f + 0.6f * p.z, 10.0f + 5.5f * p.x);
    auto* drop = new DropSource;
    drop->SetPosition(drops[d].x, drops[d].y, drops[d].z);
    drop->SetRadius(kDrops[d].radius);
    drop->SetColor(0.0f, 0.0f, 1.0f);
    grid.AddSource(drop);
  }
  grid.Update(FieldGrid::kWalls, TheRenderer().PictureWanted());
}

void BlobRoomEffect::TintTriangles() {
  // The wall surfaces lie a third of a cell inside the outer nodes (1.5 falling to 0 crosses 1.0
  // there); the face at the open side has none.
  const float cell = grid.cell;
  const float inset = cell / 3.0f;
  const float x0 = grid.halfCell - static_cast<float>(grid.nx) * grid.halfCell;
  const float y0 = grid.halfCell - static_cast<float>(grid.nz) * grid.halfCell;
  const float z0 = grid.halfCell - static_cast<float>(grid.ny) * grid.halfCell;
  const float xLow = x0 + inset;
  const float xHigh = x0 + static_cast<float>(grid.nx - 1) * cell - inset;
  const float yLow = y0 + inset;
  const float yHigh = y0 + static_cast<float>(grid.nz - 1) * cell - inset;
  const float zBack = z0 + inset;
  BlobVertex* vertex = grid.Triangles();
  const int32_t count = grid.TriangleCount() * 3;
  for (int32_t v = 0; v < count; ++v, ++vertex) {
    const float* p = vertex->position;
    const float nearest =
        std::min({p[0] - xLow, xHigh - p[0], p[1] - yLow, yHigh - p[1], p[2] - zBack});
    const float apart =
        std::clamp((nearest / cell - kWallNear) / (kWallFar - kWallNear), 0.0f, 1.0f);
    const float wall = 1.0f - apart * apart * (3.0f - 2.0f * apart);
    for (int c = 0; c < 3; ++c) vertex->color[c] = 1.0f + (kWallColour[c] - 1.0f) * wall;
  }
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

namespace {

BlobVertex Between(const BlobVertex& a, const BlobVertex& b, float s) {
  BlobVertex v;
  for (int c = 0; c < 3; ++c) {
    v.position[c] = a.position[c] + (b.position[c] - a.position[c]) * s;
    v.normal[c] = a.normal[c] + (b.normal[c] - a.normal[c]) * s;
    v.color[c] = a.color[c] + (b.color[c] - a.color[c]) * s;
  }
  Vector3 n(v.normal[0], v.normal[1], v.normal[2]);
  n.Normalize();
  v.normal[0] = n.x;
  v.normal[1] = n.y;
  v.normal[2] = n.z;
  return v;
}

}  // namespace

int32_t BlobRoomEffect::ClipNearTriangles() {
  BlobVertex* triangles = grid.Triangles();
  const int32_t count = grid.TriangleCount();
  const int32_t room = grid.TriangleCapacity();
  // In front of the plane when z + camZ < -kNearDepth.
  const float limit = -kNearDepth - camZ;
  int32_t kept = 0;
  // A triangle with one corner behind becomes two; the second waits beyond the originals.
  int32_t parked = 0;
  for (int32_t t = 0; t < count; ++t) {
    const BlobVertex in[3] = {triangles[3 * t], triangles[3 * t + 1], triangles[3 * t + 2]};
    bool front[3];
    int inFront = 0;
    for (int v = 0; v < 3; ++v) inFront += front[v] = in[v].position[2] < limit;
    if (inFront == 0) continue;
    BlobVertex* out = triangles + 3 * kept;
    if (inFront == 3) {
      if (kept != t) std::copy(in, in + 3, out);
      ++kept;
      continue;
    }
    // The part in front, corners in their order (so the winding stays).
    BlobVertex polygon[4];
    int corners = 0;
    for (int e = 0; e < 3; ++e) {
      const BlobVertex& a = in[e];
      const BlobVertex& b = in[(e + 1) % 3];
      const bool frontA = front[e];
      const bool frontB = front[(e + 1) % 3];
      if (frontA) polygon[corners++] = a;
      if (frontA != frontB) {
        const float s = (limit - a.position[2]) / (b.position[2] - a.position[2]);
        polygon[corners++] = Between(a, b, s);
      }
    }
    out[0] = polygon[0];
    out[1] = polygon[1];
    out[2] = polygon[2];
    ++kept;
    if (corners == 4 && count + parked < room) {
      BlobVertex* second = triangles + 3 * (count + parked);
      second[0] = polygon[0];
      second[1] = polygon[2];
      second[2] = polygon[3];
      ++parked;
    }
  }
  if (kept != count) {
    std::copy(triangles + 3 * count, triangles + 3 * (count + parked), triangles + 3 * kept);
  }
  return kept + parked;
}

BlobMeshParameters BlobRoomEffect::MeshParameters() const {
  BlobMeshParameters parameters{4.0f,       camZ,    0.0f,   0.0f, light, flash, FlashTint::kBlue,
                                0.0020833f, screenW, screenH};
  // Round blobs stay round in a wide mode: x is scaled as in the 4:3 mode of the same height.
  parameters.pictureW = screenH * 4.0f / 3.0f;
  parameters.colourFromVertices = true;
  return parameters;
}

void BlobRoomEffect::Render() {
  Renderer& renderer = TheRenderer();
  renderer.Device()->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  renderer.SetAlphaBlend(0);
  renderer.BindTexture(texture);
  DrawBackground();
  Advance();
  BuildField();
  TintTriangles();
  BendTriangles();
  const int32_t drawn = ClipNearTriangles();
  DrawBlobTriangles(grid.Triangles(), drawn, MeshParameters(), vertices);
}
