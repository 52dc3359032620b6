/*
 * Checks how blob triangles become screen vertices and how those vertices reach the device. The
 * first tests call ProjectBlobVertex directly and compare positions, texture coordinates and
 * colours with hand-worked values. The later ones build a FieldGrid, pass it to DrawBlobMesh and
 * read the calls back from a RecordingRenderer, using the same projection as their reference for
 * vertex order and batch boundaries.
 */
#include "effects/blobs/blob_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effects/effects_fixture.h"
#include "platform/raster/raster.h"

namespace {

BlobMeshParameters RoomParameters(float flash) {
  // Normalised to about (0, 0.995, 0.0995), so a normal along -y faces away from the light and one
  // equal to it is fully lit.
  Vector3 light(0.0f, 10.0f, 1.0f);
  light /= light.Length();
  return {4.0f, -1000.0f, 0.0f, 0.0f, light, flash, FlashTint::kBlue, 0.0020833f, 640.0f, 480.0f};
}

BlobVertex Vertex(float x, float y, float z, float nx, float ny, float nz) {
  return {{x, y, z}, {nx, ny, nz}, {0.0f, 0.0f, 1.0f}};
}

// A three-dimensional checkerboard cuts a corner off every cube: far more triangles than one
// call or the vertex array takes.
void FillCheckerboard(FieldGrid& grid) {
  // Neighbouring nodes along any axis alternate between 0 and 2; the values must be in place
  // before Update, as callers read the triangles straight afterwards.
  FieldNode* nodes = grid.CurrentNodes();
  for (int32_t k = 0; k < grid.nz; ++k) {
    for (int32_t j = 0; j < grid.ny; ++j) {
      for (int32_t i = 0; i < grid.nx; ++i)
        nodes[grid.NodeIndex(i, j, k)].value = (i + j + k) % 2 * 2.0f;
    }
  }
  grid.Update(5);
}

TEST(BlobMesh, ProjectionAndTextureCoordinates) {
  const D3DTLVERTEX v =
      ProjectBlobVertex(Vertex(100.0f, -50.0f, 200.0f, 0.0f, 0.6f, 0.8f), RoomParameters(-1000.0f));
  // The divisor is z plus the camera's -1000, so k = 4 / -800 = -0.005. The point lands at sx =
  // -0.5 * 40 + 320 = 300 and sy of about 249.4; the negative k mirrors both axes.
  const float k = 4.0f / (200.0f - 1000.0f);
  EXPECT_FLOAT_EQ(v.sx, k * 100.0f * (320.0f * 0.125f) * (640.0f * 0.0015625f) + 320.0f);
  EXPECT_FLOAT_EQ(v.sy, k * -50.0f * (240.0f * 0.15625f) * (480.0f * 0.0020833f) + 240.0f);
  EXPECT_FLOAT_EQ(v.sz, 800.0f / 65536.0f);
  EXPECT_EQ(v.rhw, 1.0f);
  EXPECT_FLOAT_EQ(v.tu, (0.6f + 0.8f) * 0.25f + 0.5f);
  EXPECT_FLOAT_EQ(v.tv, (0.8f + 0.0f) * 0.25f + 0.5f);
}

TEST(BlobMesh, ColoursOfUnlitAndFlashedVertices) {
  const BlobVertex away = Vertex(0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f);
  struct Case {
    float flash;
    FlashTint tint;
    D3DCOLOR specular;
  };
  // The expected highlights fit a strength of 1 - |flash| / 1000, with the tinted channel at full
  // strength and the other two at half. At -500 that gives 127 (0x7F) and 63 (0x3F); at either end
  // only the opaque alpha remains.
  const Case cases[] = {{-1000.0f, FlashTint::kBlue, 0xFF000000u},
                        {1000.0f, FlashTint::kBlue, 0xFF000000u},
                        {0.0f, FlashTint::kBlue, 0xFF7F7FFFu},
                        {0.0f, FlashTint::kRed, 0xFFFF7F7Fu},
                        {-500.0f, FlashTint::kBlue, 0xFF3F3F7Fu}};
  for (const Case& c : cases) {
    BlobMeshParameters p = RoomParameters(c.flash);
    p.tint = c.tint;
    const D3DTLVERTEX v = ProjectBlobVertex(away, p);
    EXPECT_EQ(v.color, 0xFF666666u) << c.flash;  // diffuse 0.4
    EXPECT_EQ(v.specular, c.specular) << c.flash;
  }
  // Facing the light: full diffuse; with the flash at its middle the tinted channel saturates.
  BlobMeshParameters p = RoomParameters(0.0f);
  const D3DTLVERTEX lit =
      ProjectBlobVertex(Vertex(10.0f, 20.0f, 0.0f, p.light.x, p.light.y, p.light.z), p);
  EXPECT_EQ(lit.color, 0xFFFFFFFFu);
  EXPECT_EQ(lit.specular & 0xFFu, 0xFFu);
  // A lower bound only, because facing the light may add to the half-strength flash.
  EXPECT_GE((lit.specular >> 8) & 0xFFu, 0x7Fu);
}

TEST(BlobMesh, DrawsEveryTriangleReversedAndAnEmptyListAsOneEmptyCall) {
  RecordingRenderer recorder(640, 480);
  // Static storage keeps this large array off the stack.
  static D3DTLVERTEX vertices[kBlobVertexCapacity];
  FieldGrid grid(8, 8, 8, 10.0f);
  grid.Update(FieldGrid::kReset);
  ASSERT_EQ(grid.TriangleCount(), 0);
  DrawBlobMesh(grid, RoomParameters(-1000.0f), vertices);
  ASSERT_EQ(recorder.device.draws.size(), 1u);
  EXPECT_EQ(recorder.device.draws[0].type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(recorder.device.draws[0].vertexFormat, static_cast<DWORD>(D3DFVF_TLVERTEX));
  EXPECT_TRUE(recorder.device.draws[0].vertices.empty());

  auto* ball = new PointSource;
  ball->SetPosition(4.0f, 4.0f, 4.0f);
  ball->SetStrength(2.0f);
  grid.AddSource(ball);
  grid.Update(FieldGrid::kReset);
  ASSERT_GT(grid.TriangleCount(), 0);
  DrawBlobMesh(grid, RoomParameters(-1000.0f), vertices);
  ASSERT_EQ(recorder.device.draws.size(), 2u);
  const RecordedDraw& draw = recorder.device.draws[1];
  ASSERT_EQ(draw.vertices.size(), static_cast<size_t>(grid.TriangleCount()) * 3);
  const BlobVertex* tri = grid.Triangles();
  const BlobMeshParameters p = RoomParameters(-1000.0f);
  // Each triangle goes out as its corners 0, 2, 1, which flips the winding, so drawn vertex 1 is
  // compared with source vertex 2.
  EXPECT_EQ(draw.vertices[0].sx, ProjectBlobVertex(tri[0], p).sx);
  EXPECT_EQ(draw.vertices[1].sx, ProjectBlobVertex(tri[2], p).sx);
  EXPECT_EQ(draw.vertices[2].sx, ProjectBlobVertex(tri[1], p).sx);
  EXPECT_EQ(draw.vertices[1].sy, ProjectBlobVertex(tri[2], p).sy);
}

TEST(BlobMesh, AListLongerThanOneCallGoesOutInWholeTrianglesOverSeveralCalls) {
  RecordingRenderer recorder(640, 480);
  static D3DTLVERTEX vertices[kBlobVertexCapacity];
  FieldGrid grid(20, 20, 20, 15.5f);
  FillCheckerboard(grid);
  const int32_t total = grid.TriangleCount();
  ASSERT_GT(total * 3, kMaxVerticesPerDraw);
  DrawBlobMesh(grid, RoomParameters(-1000.0f), vertices);
  ASSERT_EQ(recorder.device.draws.size(), 2u);
  // 65535 is 21845 * 3, so the full first call ends on a triangle boundary.
  EXPECT_EQ(recorder.device.draws[0].vertices.size(), 65535u);
  EXPECT_EQ(recorder.device.draws[0].vertices.size() + recorder.device.draws[1].vertices.size(),
            static_cast<size_t>(total) * 3);
  // The second call starts with the first triangle that did not fit.
  const BlobMeshParameters p = RoomParameters(-1000.0f);
  // Reversal leaves a triangle's first corner in place, so the source index needs no swap here.
  EXPECT_EQ(recorder.device.draws[1].vertices[0].sx,
            ProjectBlobVertex(grid.Triangles()[21845 * 3], p).sx);
}

// The vertices of a batch are projected on the device's workers: over two calls, with the
// second batch starting part-way through the list, every thread count gives the same bytes.
TEST(BlobMesh, AnyThreadCountProjectsTheSameVertices) {
  static D3DTLVERTEX vertices[kBlobVertexCapacity];
  FieldGrid grid(20, 20, 20, 15.5f);
  FillCheckerboard(grid);
  auto draw = [&](int threads) {
    // A fresh recorder per run keeps the two runs' draws apart; its vertices are copied out before
    // it is destroyed.
    RecordingRenderer recorder(640, 480);
    raster::SetThreadCount(threads);
    DrawBlobMesh(grid, RoomParameters(-300.0f), vertices);
    // Put back to one thread so the setting doesn't carry over into later tests.
    raster::SetThreadCount(1);
    std::vector<D3DTLVERTEX> drawn;
    for (const RecordedDraw& d : recorder.device.draws) {
      drawn.insert(drawn.end(), d.vertices.begin(), d.vertices.end());
    }
    return drawn;
  };
  const std::vector<D3DTLVERTEX> one = draw(1);
  ASSERT_EQ(one.size(), static_cast<size_t>(grid.TriangleCount()) * 3);
  const std::vector<D3DTLVERTEX> many = draw(3);
  ASSERT_EQ(many.size(), one.size());
  // The size check above keeps memcmp within both arrays. Comparing bytes is stricter than
  // comparing floats: even 0.0 and -0.0 would differ.
  EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(D3DTLVERTEX)), 0);
}

}  // namespace
