/*
 * Supplies what the sky tests start from: meshes as raw entry bytes or as ready MorphMeshData, a
 * camera pose and a reset of the random state. SetUp and TearDown both reseed before they refill
 * the table, and act on state shared by the whole program.
 */
#include "sky/sky_fixture.h"

#include <cmath>

#include "content/sky_content.h"
#include "sequencing/random_table.h"

std::string MeshEntry(uint32_t frameCount, uint32_t vertexCount,
                      const std::vector<float>& positions, const std::vector<uint32_t>& triangles,
                      const std::vector<uint32_t>& edges) {
  std::string out;
  auto put = [&out](const void* data, size_t n) { out.append(static_cast<const char*>(data), n); };
  auto putCount = [&](uint32_t n) { put(&n, 4); };
  putCount(frameCount);
  putCount(vertexCount);
  // The positions carry no count of their own, so their number has to follow from the two counts
  // before them.
  put(positions.data(), positions.size() * 4);
  putCount(static_cast<uint32_t>(triangles.size() / 3));
  put(triangles.data(), triangles.size() * 4);
  putCount(static_cast<uint32_t>(edges.size() / 2));
  put(edges.data(), edges.size() * 4);
  return out;
}

MorphMeshData Tetrahedron(float radius) {
  MorphMeshData data;
  data.frameCount = 2;
  data.vertexCount = 4;
  // A corner (s, s, s) lies s * sqrt(3) from the centre: radius 10 gives s = 5.77, and the doubled
  // frame reaches 20.
  const float s = radius / std::sqrt(3.0f);
  const Vector3 corners[4] = {{s, s, s}, {s, -s, -s}, {-s, s, -s}, {-s, -s, s}};
  for (int frame = 0; frame < 2; ++frame) {
    for (const Vector3& c : corners) data.positions.push_back(c * (frame == 0 ? 1.0f : 2.0f));
  }
  // Each triangle turns counter-clockwise seen from outside.
  data.triangles = {0, 2, 3, 0, 3, 1, 0, 1, 2, 1, 3, 2};
  data.edges = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3};
  return data;
}

MorphMeshData BuiltBody() {
  const content::MorphMeshShape shape = content::BuildMorphMeshShape();
  MorphMeshData data;
  data.frameCount = shape.frameCount;
  data.vertexCount = shape.vertexCount;
  // Three floats make one vertex; the bound on k + 2 drops an incomplete group at the end.
  for (size_t k = 0; k + 2 < shape.positions.size(); k += 3) {
    data.positions.push_back({shape.positions[k], shape.positions[k + 1], shape.positions[k + 2]});
  }
  data.triangles = shape.triangles;
  data.edges = shape.edges;
  return data;
}

void SkyTest::SetUp() {
  SeedDemoRandom(kRandomSeed);
  FillRandomTable();
}

void SkyTest::TearDown() {
  SeedDemoRandom(kRandomSeed);
  FillRandomTable();
}

void SkyTest::PlaceCamera(SkyParameters& owner, float azimuth, float polar) {
  owner.camera.azimuth = azimuth;
  owner.camera.polar = polar;
  owner.camera.Update();
}
