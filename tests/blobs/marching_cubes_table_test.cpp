/*
 * Checks the triangle table against the cube's own geometry: for each of the 256 cases, a row must
 * name an edge exactly when its two corners lie on different sides of the surface. RowEdges reads
 * a row up to its first negative entry.
 */
#include "effects/blobs/marching_cubes_table.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<int> RowEdges(int cubeCase) {
  std::vector<int> edges;
  for (int e = 0; e < 16 && kTriangleTable[cubeCase][e] >= 0; ++e) {
    edges.push_back(kTriangleTable[cubeCase][e]);
  }
  return edges;
}

// Bit n of the case is corner n, so case 3 has corners 0 and 1 inside.
bool Inside(int cubeCase, int corner) { return ((cubeCase >> corner) & 1) != 0; }

TEST(MarchingCubesTable, EveryRowNamesExactlyTheCrossedEdgesInWholeTriangles) {
  for (int cubeCase = 0; cubeCase < 256; ++cubeCase) {
    SCOPED_TRACE(cubeCase);
    const std::vector<int> edges = RowEdges(cubeCase);
    ASSERT_EQ(edges.size() % 3, 0u);
    // Five triangles at most, which leaves the last of the 16 entries for the -1.
    ASSERT_LE(edges.size(), 15u);
    ASSERT_EQ(kTriangleTable[cubeCase][edges.size()], -1);
    std::set<int> named;
    for (size_t t = 0; t < edges.size(); t += 3) {
      const int a = edges[t], b = edges[t + 1], c = edges[t + 2];
      ASSERT_GE(a, 0);
      ASSERT_LT(std::max({a, b, c}), 12);
      EXPECT_TRUE(a != b && b != c && a != c) << "triangle " << t / 3;
      named.insert({a, b, c});
    }
    for (int e = 0; e < 12; ++e) {
      const bool crossed =
          Inside(cubeCase, kCubeEdgeCorners[e][0]) != Inside(cubeCase, kCubeEdgeCorners[e][1]);
      EXPECT_EQ(named.count(e) == 1, crossed) << "edge " << e;
    }
  }
}

TEST(MarchingCubesTable, KnownRowsAndEmptyCubes) {
  EXPECT_EQ(RowEdges(1), (std::vector<int>{0, 8, 3}));
  // With corners 0 and 1 both inside, edge 0 between them is no longer crossed and drops out.
  EXPECT_EQ(RowEdges(3), (std::vector<int>{1, 8, 3, 9, 8, 1}));
  EXPECT_TRUE(RowEdges(0).empty());
  EXPECT_TRUE(RowEdges(255).empty());
}

}  // namespace
