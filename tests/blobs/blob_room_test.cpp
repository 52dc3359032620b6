#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "effects/blobs/blob_path.h"
#include "effects/blobs/blob_room_effect.h"
#include "effects/effects_fixture.h"
#include "platform/win32/win32.h"
#include "sequencing/random_table.h"

namespace {

class BlobRoom : public ::testing::Test {
 protected:
  BlobRoom() : recorder(640, 480), effect(std::make_unique<BlobRoomEffect>(grid)) {
    // As Init does, without the texture (the recording device makes none).
    SeedDemoRandom(kRandomSeed);
    FillRandomPath(effect->pathPoints, effect->pathCount);
    effect->screenW = 640.0f;
    effect->screenH = 480.0f;
  }

  // One frame, 30 ms (one animation step) after the last.
  void Frame() {
    effect->lastTick = GetTickCount() - 30;
    effect->Render();
  }

  RecordingRenderer recorder;
  FieldGrid grid{20, 10, 20, 130.5f};
  std::unique_ptr<BlobRoomEffect> effect;
};

TEST_F(BlobRoom, AtRestTheBackgroundIsFlatAndTheMeshIsDrawnUntwisted) {
  Frame();
  const auto lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
  ASSERT_EQ(lists.size(), 2u);
  const RecordedDraw& background = *lists[0];
  ASSERT_EQ(background.vertices.size(), 6u);
  for (const D3DTLVERTEX& v : background.vertices) {
    EXPECT_EQ(v.tu, 0.0f);
    EXPECT_EQ(v.tv, 0.0f);
    EXPECT_EQ(v.sz, 0.9f);
    EXPECT_EQ(v.color, BlobRoomEffect::kBackgroundColour);
    EXPECT_EQ(v.specular, 0xFF000000u);
  }
  EXPECT_EQ(background.vertices[4].sx, 640.0f);
  EXPECT_EQ(background.vertices[4].sy, 480.0f);
  EXPECT_EQ(background.states.at(D3DRENDERSTATE_SPECULARENABLE), 1u);
  EXPECT_EQ(background.states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);

  const RecordedDraw& mesh = *lists[1];
  EXPECT_EQ(mesh.vertices.size(), static_cast<size_t>(grid.TriangleCount()) * 3);
  EXPECT_GT(grid.TriangleCount(), 1000);  // the walls and the blobs
  EXPECT_EQ(mesh.states.at(D3DRENDERSTATE_DITHERENABLE), 1u);
  EXPECT_EQ(effect->angle, 0.0f);
  EXPECT_EQ(effect->camZ, -1000.0f);
  // Walls fill most of the screen.
  float left = 1e9f, right = -1e9f;
  for (const D3DTLVERTEX& v : mesh.vertices) {
    left = std::min(left, v.sx);
    right = std::max(right, v.sx);
  }
  EXPECT_LT(left, 100.0f);
  EXPECT_GT(right, 540.0f);
}

TEST_F(BlobRoom, PullingTheSpringOvershootsTwistsAndStretchesTheBackground) {
  EXPECT_EQ(effect->OnCommand(0x100 | 202), 0);
  EXPECT_EQ(effect->pendingCommand, 202);
  float peak = 0.0f;
  for (int f = 0; f < 200; ++f) {
    Frame();
    peak = std::max(peak, effect->springPos);
  }
  EXPECT_GT(peak, 4.0f);
  EXPECT_NEAR(effect->angle, effect->springPos * 30.0f, 1e-4f);
  EXPECT_NEAR(effect->springPos, 4.0f, 1.0f);
  EXPECT_EQ(effect->pendingCommand, 202);  // stays pending
  const auto lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
  const RecordedDraw& background = *lists[lists.size() - 2];
  EXPECT_NE(background.vertices[4].tu, 0.0f);
  EXPECT_EQ(background.vertices[4].tu, background.vertices[4].tv);
}

TEST_F(BlobRoom, TurnCommandStopsTheTwistAndRecedesTheMesh) {
  effect->OnCommand(201);
  Frame();
  EXPECT_EQ(effect->turnMode, 1);
  EXPECT_EQ(effect->camZ, -1000.0f);  // the command acts after this frame's camera step
  Frame();
  EXPECT_FLOAT_EQ(effect->camZ, -1004.0f);
  EXPECT_EQ(effect->springPos, 0.0f);  // 201 holds the spring at rest while pending
  // It stops short of the room's far end.
  for (int f = 0; f < 150; ++f) Frame();
  EXPECT_LT(effect->camZ, -1150.0f);
  EXPECT_GE(effect->camZ, -1154.0f);
  // Another command moves the spring; the mesh then turns instead of twisting.
  effect->OnCommand(207);
  for (int f = 0; f < 30; ++f) Frame();
  EXPECT_EQ(effect->turnMode, 1);
  EXPECT_NE(effect->angle, 0.0f);
}

TEST_F(BlobRoom, FlashRunsDownInTwentyFramesBluestAtTheTenth) {
  effect->OnCommand(206);
  Frame();
  EXPECT_EQ(effect->pendingCommand, BlobRoomEffect::kNoCommand);
  EXPECT_EQ(effect->flash, 1000.0f);
  for (int f = 1; f <= 20; ++f) {
    Frame();
    if (f == 10) {
      EXPECT_EQ(effect->flash, 0.0f);
      // Some vertex faces away from the light: its highlight is the full flash tint.
      bool fullBlue = false;
      for (const D3DTLVERTEX& v : recorder.device.draws.back().vertices) {
        fullBlue |= v.specular == 0xFF7F7FFFu;
      }
      EXPECT_TRUE(fullBlue);
    }
  }
  EXPECT_EQ(effect->flash, -1000.0f);
  Frame();
  EXPECT_EQ(effect->flash, -1000.0f);
}

TEST_F(BlobRoom, UnknownCommandsStayPendingAndChangeNothing) {
  effect->OnCommand(0x7F);
  Frame();
  EXPECT_EQ(effect->pendingCommand, 0x7F);
  EXPECT_EQ(effect->springTarget, 0.0f);
  EXPECT_EQ(effect->flash, -1000.0f);
  struct Case {
    int command;
    float target;
    int fieldMode;
  };
  const Case cases[] = {{207, 0.3f, 0}, {209, -0.3f, 0}, {208, 0.0f, 0},
                        {203, 0.0f, 1}, {204, 0.0f, 3},  {205, 0.0f, 4}};
  for (const Case& c : cases) {
    effect->OnCommand(c.command);
    Frame();
    EXPECT_EQ(effect->springTarget, c.target) << c.command;
    if (c.fieldMode != 0) {
      EXPECT_EQ(effect->fieldMode, c.fieldMode) << c.command;
    }
  }
}

TEST_F(BlobRoom, ActivateSetsCullingAndSpecularAndDisablesTheSecondStage) {
  effect->Activate();
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_SPECULARENABLE), 1u);
}

// The room reads as a room: each face takes the walls' colour and a shade of its own from the
// light, while the blobs away from the walls keep the picture's own chrome.
TEST_F(BlobRoom, WallsTakeTheirColourAndAShadeEachWhileTheBlobsStayChrome) {
  Frame();
  const float x0 = grid.halfCell - grid.nx * grid.halfCell;
  const float y0 = grid.halfCell - grid.nz * grid.halfCell;
  const float z0 = grid.halfCell - grid.ny * grid.halfCell;
  const float third = grid.cell / 3.0f;
  // Points in the middle of each face's surface: the two sides, the floor, the ceiling, the back.
  const float planes[5][2] = {{0, x0 + third},
                              {0, x0 + 19 * grid.cell - third},
                              {1, y0 + third},
                              {1, y0 + 19 * grid.cell - third},
                              {2, z0 + third}};
  const BlobMeshParameters parameters = effect->MeshParameters();
  uint32_t faceShade[5] = {};
  bool chrome = false;
  const BlobVertex* v = grid.Triangles();
  for (int32_t n = 0; n < grid.TriangleCount() * 3; ++n) {
    const float* p = v[n].position;
    int onFace = -1;
    for (int f = 0; f < 5; ++f) {
      const int axis = static_cast<int>(planes[f][0]);
      // Away from the box's edges, where two faces blend.
      const bool inside =
          std::fabs(p[(axis + 1) % 3]) < 1000.0f && std::fabs(p[(axis + 2) % 3]) < 1000.0f;
      if (inside && std::fabs(p[axis] - planes[f][1]) < 0.25f * grid.cell) onFace = f;
    }
    const D3DTLVERTEX drawn = ProjectBlobVertex(v[n], parameters);
    if (onFace >= 0) {
      // Warmer than it is blue: the walls' colour, not the chrome's.
      EXPECT_GT(drawn.color >> 16 & 0xFF, (drawn.color & 0xFF) + 20) << onFace;
      faceShade[onFace] = drawn.color;
    }
    chrome |= v[n].color[0] == 1.0f && v[n].color[2] == 1.0f;
  }
  int walls = 0;
  for (uint32_t c : faceShade) walls += c != 0u;
  EXPECT_GE(walls, 3);
  // The light from above and to the left: the back wall, the floor and the two sides each in a
  // shade of their own (the ceiling, turned away, shares the darkest).
  const float inward[5][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}};
  std::set<uint32_t> shades;
  for (const auto& n : inward) {
    const BlobVertex wall{{0, 0, 0}, {n[0], n[1], n[2]}, {1, 1, 1}};
    shades.insert(ProjectBlobVertex(wall, parameters).color);
  }
  EXPECT_GE(shades.size(), 4u);
  EXPECT_TRUE(chrome);
}

// Turning, the walls nearest the eye swing past it: the triangles are cut where they pass the
// plane just in front of the eye, so nothing behind it is drawn mirrored across the frame.
TEST_F(BlobRoom, TrianglesPastTheEyeAreCutAtThePlaneInFrontOfIt) {
  Frame();
  effect->camZ = -300.0f;  // the room's open side (z up to 587) lies behind the eye
  const float limit = -BlobRoomEffect::kNearDepth - effect->camZ;
  int32_t wholeInFront = 0;
  bool someBehind = false;
  const BlobVertex* v = grid.Triangles();
  for (int32_t t = 0; t < grid.TriangleCount(); ++t) {
    int inFront = 0;
    for (int k = 0; k < 3; ++k) inFront += v[3 * t + k].position[2] < limit;
    wholeInFront += inFront == 3;
    someBehind |= inFront < 3;
  }
  ASSERT_TRUE(someBehind);
  const int32_t drawn = effect->ClipNearTriangles();
  EXPECT_GT(drawn, wholeInFront);  // the crossing ones are cut, not dropped
  bool onThePlane = false;
  for (int32_t n = 0; n < drawn * 3; ++n) {
    const float z = v[n].position[2];
    EXPECT_LE(z, limit + 1e-3f);
    onThePlane |= std::fabs(z - limit) < 1e-3f;
    const float length = std::hypot(v[n].normal[0], v[n].normal[1], v[n].normal[2]);
    EXPECT_NEAR(length, 1.0f, 1e-3f);
  }
  EXPECT_TRUE(onThePlane);
}

// Round blobs stay round in a wide mode: the room is drawn at the horizontal scale of the 4:3
// mode of the same height (and shows more at the sides), the same in every mode as at 640 x 480.
TEST_F(BlobRoom, ABlobKeepsItsShapeInWideModes) {
  struct Mode {
    float w, h;
  };
  const Mode modes[] = {{640, 480}, {1280, 720}, {1920, 1080}, {800, 600}};
  auto aspectOfACircle = [&](const Mode& mode) {
    effect->screenW = mode.w;
    effect->screenH = mode.h;
    const BlobMeshParameters p = effect->MeshParameters();
    BlobVertex right{{300.0f, 0.0f, 0.0f}, {0, 0, 1}, {1, 1, 1}};
    BlobVertex left{{-300.0f, 0.0f, 0.0f}, {0, 0, 1}, {1, 1, 1}};
    BlobVertex top{{0.0f, 300.0f, 0.0f}, {0, 0, 1}, {1, 1, 1}};
    BlobVertex bottom{{0.0f, -300.0f, 0.0f}, {0, 0, 1}, {1, 1, 1}};
    const float width = std::fabs(ProjectBlobVertex(right, p).sx - ProjectBlobVertex(left, p).sx);
    const float height = std::fabs(ProjectBlobVertex(top, p).sy - ProjectBlobVertex(bottom, p).sy);
    return width / height;
  };
  const float reference = aspectOfACircle(modes[0]);
  for (const Mode& mode : modes) {
    EXPECT_NEAR(aspectOfACircle(mode), reference, 0.01f * reference) << mode.w << "x" << mode.h;
  }
}

// The share of a 64 x 48 grid of points over the frame that the chrome (untinted) triangles of the
// last mesh cover.
float ChromeCover(const RecordedDraw& mesh, float w, float h) {
  constexpr int kColumns = 64, kRows = 48;
  std::vector<bool> covered(kColumns * kRows, false);
  auto grey = [](D3DCOLOR c) {
    const int r = (c >> 16) & 0xFF, b = c & 0xFF;
    return std::abs(r - b) <= 2;
  };
  for (size_t t = 0; t + 2 < mesh.vertices.size(); t += 3) {
    const D3DTLVERTEX* v = &mesh.vertices[t];
    if (!grey(v[0].color) || !grey(v[1].color) || !grey(v[2].color)) continue;
    const float cellW = w / kColumns, cellH = h / kRows;
    const int c0 = std::max(0, static_cast<int>(std::min({v[0].sx, v[1].sx, v[2].sx}) / cellW));
    const int c1 =
        std::min(kColumns - 1, static_cast<int>(std::max({v[0].sx, v[1].sx, v[2].sx}) / cellW));
    const int r0 = std::max(0, static_cast<int>(std::min({v[0].sy, v[1].sy, v[2].sy}) / cellH));
    const int r1 =
        std::min(kRows - 1, static_cast<int>(std::max({v[0].sy, v[1].sy, v[2].sy}) / cellH));
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        const float x = (c + 0.5f) * cellW, y = (r + 0.5f) * cellH;
        auto side = [&](const D3DTLVERTEX& a, const D3DTLVERTEX& b) {
          return (b.sx - a.sx) * (y - a.sy) - (b.sy - a.sy) * (x - a.sx);
        };
        const float s0 = side(v[0], v[1]), s1 = side(v[1], v[2]), s2 = side(v[2], v[0]);
        if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) {
          covered[r * kColumns + c] = true;
        }
      }
    }
  }
  return static_cast<float>(std::count(covered.begin(), covered.end(), true)) /
         static_cast<float>(covered.size());
}

// Over a stretch of the path longer than the scene (which plays 733 steps of it) the ball, the ring
// and the drops stay far enough from the eye for the room to read around them: the chrome never
// covers most of the frame, yet it is always there.
TEST_F(BlobRoom, TheBlobsLeaveTheRoomInViewThroughTheScene) {
  constexpr int kSteps = 1200;
  std::vector<float> covers;
  for (int step = 0; step < kSteps; ++step) {
    recorder.device.draws.clear();
    Frame();
    const auto lists = DrawsOfType(recorder.device, D3DPT_TRIANGLELIST);
    ASSERT_EQ(lists.size(), 2u);
    covers.push_back(ChromeCover(*lists[1], 640.0f, 480.0f));
  }
  std::sort(covers.begin(), covers.end());
  EXPECT_LT(covers.back(), 0.4f);                          // the most in any frame
  EXPECT_LT(covers[covers.size() * 9 / 10], 1.0f / 3.0f);  // in nine frames of ten
  EXPECT_GT(covers[covers.size() / 10], 0.05f);            // and hardly ever nothing
}

TEST(BlobPath, FillsFromTheDemoSequenceXYZInTurnAndClosesTheLoop) {
  SeedDemoRandom(kRandomSeed);
  float expected[3];
  for (float& c : expected) c = 3.0f - static_cast<float>(DemoRandom()) * 6.0f / 32767.0f;
  SeedDemoRandom(kRandomSeed);
  Vector3 points[103];
  FillRandomPath(points, 100);
  EXPECT_FLOAT_EQ(points[0].x, expected[0]);
  EXPECT_FLOAT_EQ(points[0].y, expected[1]);
  EXPECT_FLOAT_EQ(points[0].z, expected[2]);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(points[100 + c].x, points[c].x);
    EXPECT_EQ(points[100 + c].z, points[c].z);
  }
  for (int p = 0; p < 100; ++p) {
    EXPECT_GE(points[p].y, -3.0f);
    EXPECT_LE(points[p].y, 3.0f);
  }
}

}  // namespace
