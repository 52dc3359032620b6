// Small bodies for the sky effect's tests, and the program-wide random sequence put back to its
// start-up state around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effects/sky/morph_mesh.h"
#include "effects/sky/sky_parameters.h"

// The bytes of a mesh entry, as the builder writes them.
std::string MeshEntry(uint32_t frameCount, uint32_t vertexCount,
                      const std::vector<float>& positions, const std::vector<uint32_t>& triangles,
                      const std::vector<uint32_t>& edges);

// A regular tetrahedron of circumradius `radius` (outward-turning triangles, all six edges) and,
// as its second key frame, the same one twice as large.
MorphMeshData Tetrahedron(float radius = 10.0f);
// The demo's own body, as the content builder makes it.
MorphMeshData BuiltBody();

class SkyTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A camera on the +z axis at distance 95 looking at the origin, as the effect's Tick builds it.
  static void PlaceCamera(SkyParameters& owner, float azimuth = 0.0f, float polar = 0.0f);
};
