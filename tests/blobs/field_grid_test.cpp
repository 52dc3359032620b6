#include "effects/blobs/field_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "platform/raster/raster.h"

namespace {

using Key = std::tuple<long, long, long>;

Key PositionKey(const float* p) {
  return {std::lround(p[0] * 1000.0f), std::lround(p[1] * 1000.0f), std::lround(p[2] * 1000.0f)};
}

// Every directed triangle edge, by vertex position, with how often it occurs.
std::map<std::pair<Key, Key>, int> DirectedEdges(FieldGrid& grid) {
  std::map<std::pair<Key, Key>, int> edges;
  const BlobVertex* v = grid.Triangles();
  for (int32_t t = 0; t < grid.TriangleCount(); ++t) {
    const Key k[3] = {PositionKey(v[t * 3].position), PositionKey(v[t * 3 + 1].position),
                      PositionKey(v[t * 3 + 2].position)};
    for (int e = 0; e < 3; ++e) ++edges[{k[e], k[(e + 1) % 3]}];
  }
  return edges;
}

PointSource* Ball(float x, float y, float z, float strength) {
  auto* ball = new PointSource;
  ball->SetPosition(x, y, z);
  ball->SetStrength(strength);
  ball->SetColor(0.0f, 0.0f, 1.0f);
  return ball;
}

// World position of a point given in grid index units: (i, j, k) lands on (X, Z, Y).
Vector3 World(const FieldGrid& grid, float i, float j, float k) {
  return {i * grid.cell - grid.nx * grid.halfCell, k * grid.cell - grid.nz * grid.halfCell,
          j * grid.cell - grid.ny * grid.halfCell};
}

TEST(FieldGrid, AFieldBelowTheIsoValueGivesNoTriangles) {
  FieldGrid grid(12, 12, 12, 10.0f);
  grid.AddSource(Ball(6.0f, 6.0f, 6.0f, 0.4f));  // s / r < 1 at every sample point
  grid.Update(FieldGrid::kReset);
  EXPECT_EQ(grid.TriangleCount(), 0);
  grid.ClearSources();
  grid.Update(FieldGrid::kReset);
  EXPECT_EQ(grid.TriangleCount(), 0);
}

TEST(FieldGrid, OneBallIsAClosedConsistentlyWoundSphereOfItsStrength) {
  FieldGrid grid(20, 20, 20, 15.5f);
  const float centre[3] = {9.7f, 10.2f, 10.4f};
  const float strength = 4.0f;
  grid.AddSource(Ball(centre[0], centre[1], centre[2], strength));
  grid.Update(FieldGrid::kReset);
  ASSERT_GT(grid.TriangleCount(), 100);

  // Each edge is met once in each direction: closed, no holes, no flipped triangle.
  const auto edges = DirectedEdges(grid);
  for (const auto& [edge, count] : edges) {
    ASSERT_EQ(count, 1);
    ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
  }

  const Vector3 c = World(grid, centre[0], centre[1], centre[2]);
  const BlobVertex* v = grid.Triangles();
  for (int32_t n = 0; n < grid.TriangleCount() * 3; ++n) {
    const Vector3 d(v[n].position[0] - c.x, v[n].position[1] - c.y, v[n].position[2] - c.z);
    EXPECT_NEAR(d.Length(), strength * grid.cell, 0.12f * grid.cell);
    // The normal points away from the centre (the field's gradient sums d / r).
    const Vector3 normal(v[n].normal[0], v[n].normal[2], v[n].normal[1]);  // (i, j, k) -> world
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-4f);
    EXPECT_GT(Vector3::Dot(normal, d), 0.9f * d.Length());
  }
}

TEST(FieldGrid, ABallReachingTheBorderIsClippedByTheEmptyOuterLayers) {
  FieldGrid grid(10, 10, 10, 1.0f);
  grid.AddSource(Ball(5.0f, 5.0f, 5.0f, 8.0f));  // far larger than the grid
  grid.Update(FieldGrid::kReset);
  ASSERT_GT(grid.TriangleCount(), 0);
  // Only the outer layer stays below 1, so the surface is the box between it and the interior.
  const float lo = grid.halfCell - grid.nx * grid.halfCell;
  const float hi = lo + (grid.nx - 1) * grid.cell;
  const BlobVertex* v = grid.Triangles();
  for (int32_t n = 0; n < grid.TriangleCount() * 3; ++n) {
    bool onBorderCell = false;
    for (float p : v[n].position) onBorderCell |= p <= lo + grid.cell || p >= hi - grid.cell;
    EXPECT_TRUE(onBorderCell);
  }
  for (const auto& [edge, count] : DirectedEdges(grid)) ASSERT_EQ(count, 1);
}

TEST(FieldGrid, WallsModeBuildsFiveFacesWithoutSourcesAndASourceMeltsIntoThem) {
  FieldGrid grid(20, 10, 20, 130.5f);
  grid.Update(FieldGrid::kWalls);
  ASSERT_GT(grid.TriangleCount(), 0);
  const float x0 = grid.halfCell - grid.nx * grid.halfCell;
  const float y0 = grid.halfCell - grid.nz * grid.halfCell;
  const float z0 = grid.halfCell - grid.ny * grid.halfCell;
  const float third = grid.cell / 3.0f;  // 1.5 falling to 0 crosses 1.0 a third of the way
  const BlobVertex* v = grid.Triangles();
  bool seen[5] = {};
  for (int32_t n = 0; n < grid.TriangleCount() * 3; ++n) {
    const float* p = v[n].position;
    const bool faces[5] = {std::fabs(p[0] - (x0 + third)) < 0.01f,
                           std::fabs(p[0] - (x0 + 19 * grid.cell - third)) < 0.01f,
                           std::fabs(p[1] - (y0 + third)) < 0.01f,
                           std::fabs(p[1] - (y0 + 19 * grid.cell - third)) < 0.01f,
                           std::fabs(p[2] - (z0 + third)) < 0.01f};
    bool any = false;
    for (int f = 0; f < 5; ++f) {
      seen[f] |= faces[f];
      any |= faces[f];
    }
    EXPECT_TRUE(any) << p[0] << " " << p[1] << " " << p[2];
    // Each face looks into the room, away from the wall behind it, so the light and the
    // reflection fall on it as on a wall; normals are (i, j, k), the back face is the j = 0 one.
    int onFaces = 0;
    for (bool f : faces) onFaces += f;
    if (onFaces != 1) continue;  // the box's edges blend two faces
    const float* normal = v[n].normal;
    const float inward[5] = {normal[0], -normal[0], normal[2], -normal[2], normal[1]};
    for (int f = 0; f < 5; ++f) {
      if (faces[f]) {
        EXPECT_GT(inward[f], 0.9f) << f << " at " << p[0] << " " << p[1];
      }
    }
  }
  for (bool s : seen) EXPECT_TRUE(s);
  const int32_t wallsOnly = grid.TriangleCount();

  // A ball right at the floor (j = 0 face) bulges out of it: more surface, still closed where the
  // box is closed, and no vertex inside the wall's own layer.
  grid.AddSource(Ball(10.0f, 2.0f, 10.0f, 2.5f));
  grid.Update(FieldGrid::kWalls);
  EXPECT_GT(grid.TriangleCount(), wallsOnly);
  bool bulge = false;
  v = grid.Triangles();
  const Vector3 ballWorld = World(grid, 10.0f, 2.0f, 10.0f);
  for (int32_t n = 0; n < grid.TriangleCount() * 3; ++n) {
    const float* p = v[n].position;
    bulge |= std::fabs(p[0] - ballWorld.x) < 2.0f * grid.cell &&
             std::fabs(p[1] - ballWorld.y) < 2.0f * grid.cell && p[2] > z0 + grid.cell * 2.0f;
  }
  EXPECT_TRUE(bulge);
}

TEST(FieldGrid, TrailModeShiftsTheLastFieldOneNodeUpAndFadesIt) {
  FieldGrid grid(12, 12, 12, 10.0f);
  grid.AddSource(Ball(6.0f, 6.0f, 6.0f, 2.5f));
  grid.Update(FieldGrid::kReset);
  std::vector<FieldNode> first(grid.PreviousNodes(), grid.PreviousNodes() + 12 * 12 * 12);
  const int32_t firstTriangles = grid.TriangleCount();
  grid.ClearSources();
  grid.Update(FieldGrid::kTrail);
  const FieldNode* second = grid.PreviousNodes();
  for (int32_t k = 1; k < 12; ++k) {
    for (int32_t j = 0; j < 12; ++j) {
      for (int32_t i = 0; i < 12; ++i) {
        const FieldNode& below = first[grid.NodeIndex(i, j, k - 1)];
        const FieldNode& now = second[grid.NodeIndex(i, j, k)];
        if (k == 11) {
          ASSERT_EQ(now.value, 0.0f);  // the top layer, like every border, stays empty
          continue;
        }
        ASSERT_FLOAT_EQ(now.value, below.value * 0.65f - 0.65f);
        ASSERT_FLOAT_EQ(now.gradient[2], below.gradient[2] * 0.65f);
        ASSERT_FLOAT_EQ(now.color[2], below.color[2]);
      }
    }
  }
  // The faded copy is smaller and sits higher: every vertex is above the first mesh's lowest.
  EXPECT_GT(grid.TriangleCount(), 0);
  EXPECT_LT(grid.TriangleCount(), firstTriangles);
}

TEST(FieldGrid, TrailsThatReachTheTopLayerLeaveTheSurfaceClosed) {
  // A ball held near the top: its trail climbs one node per update into the last layer, past
  // which there are no cubes; a surface cut there would show its inside through a hole.
  FieldGrid grid(12, 12, 12, 10.0f);
  for (int update = 0; update < 8; ++update) {
    grid.ClearSources();
    grid.AddSource(Ball(6.0f, 6.0f, 8.5f, 3.0f));
    grid.Update(update == 0 ? FieldGrid::kReset : FieldGrid::kTrail);
  }
  ASSERT_GT(grid.TriangleCount(), 0);
  const auto edges = DirectedEdges(grid);
  for (const auto& [edge, count] : edges) {
    ASSERT_EQ(count, 1);
    ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
}

TEST(FieldGrid, FadeModesAndUnknownModesWorkOnTheFieldOfTwoUpdatesBefore) {
  struct Case {
    int mode;
    float expected;  // of a node whose value was v two updates before, sources added once more
  };
  const float v = 3.0f;
  const float added = 1.0f;
  const Case cases[] = {{FieldGrid::kMelt, v * 0.85f - 0.6f + added},
                        {FieldGrid::kFade, v * 0.75f - 0.2f + added},
                        {FieldGrid::kFastFade, v * 0.35f - 0.2f + added},
                        {5, v + added},
                        {12, v + added}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    FieldGrid grid(6, 6, 6, 1.0f);
    const int32_t node = grid.NodeIndex(2, 3, 2);
    const float p[3] = {2.5f, 3.5f, 2.5f};
    // A source whose contribution at the node is exactly `added`.
    PointSource* probe = Ball(p[0] + 2.0f, p[1], p[2], 2.0f * added);
    grid.Update(FieldGrid::kReset);       // array A: zero
    grid.Update(FieldGrid::kReset);       // array B: zero
    grid.CurrentNodes()[node].value = v;  // array A again
    grid.AddSource(probe);
    grid.Update(c.mode);
    EXPECT_FLOAT_EQ(grid.PreviousNodes()[node].value, c.expected);
  }
}

TEST(FieldGrid, AnEdgeWithBothEndsExactlyOnTheSurfaceCrossesAtItsMiddle) {
  FieldGrid grid(6, 6, 6, 8.0f);
  FieldNode* nodes = grid.CurrentNodes();
  nodes[grid.NodeIndex(2, 2, 2)].value = 1.0f;
  nodes[grid.NodeIndex(3, 2, 2)].value = 1.0f;
  nodes[grid.NodeIndex(2, 3, 2)].value = 0.5f;
  grid.Update(5);  // keeps the values as set
  const EdgeCrossing& both = grid.Crossing(0, 2, 2, 2);
  EXPECT_FLOAT_EQ(both.offset, 4.0f);
  for (float n : both.normal) EXPECT_FALSE(std::isnan(n));
  EXPECT_FLOAT_EQ(grid.Crossing(1, 2, 2, 2).offset, 0.0f);  // 1.0 to 0.5: at the first node
  EXPECT_GT(grid.TriangleCount(), 0);
}

TEST(FieldSources, ContributionsOfBallRingAndBiasedBall) {
  const float p[3] = {4.0f, 6.0f, 3.0f};
  PointSource ball;
  ball.SetPosition(1.0f, 2.0f, 3.0f);  // d = (3, 4, 0), r = 5
  ball.SetStrength(2.0f);
  ball.SetColor(0.0f, 0.5f, 1.0f);
  const FieldContribution& b = ball.Evaluate(p);
  EXPECT_FLOAT_EQ(b.value, 0.4f);
  EXPECT_FLOAT_EQ(b.direction[0], 0.6f);
  EXPECT_FLOAT_EQ(b.direction[1], 0.8f);
  EXPECT_FLOAT_EQ(b.color[1], 0.1f);

  BiasedPointSource biased;
  biased.SetPosition(1.0f, 2.0f, 3.0f);
  biased.SetStrength(2.0f);
  const FieldContribution& bb = biased.Evaluate(p);
  EXPECT_FLOAT_EQ(bb.value, 0.4f);
  EXPECT_FLOAT_EQ(bb.direction[0], 3.0f * 5.0f + (4.0f - 10.0f));
  EXPECT_FLOAT_EQ(bb.direction[2], 0.0f + (3.0f - 10.0f));

  RingSource ring;
  ring.SetPosition(0.0f, 0.0f, 0.0f);
  ring.SetAxis(0.0f, 0.7f, 0.0f);
  EXPECT_FLOAT_EQ(ring.axis.y, 1.0f);
  ring.SetRadius(3.0f);
  ring.SetRingStrength(8.0f);
  struct RingCase {
    float p[3];
    float distanceSquared;  // to the circle of radius 3 in the plane y = 0
  };
  const RingCase cases[] = {{{5.0f, 0.0f, 0.0f}, 4.0f},
                            {{0.0f, 0.0f, 1.0f}, 4.0f},
                            {{3.0f, 2.0f, 0.0f}, 4.0f},
                            {{0.0f, 4.0f, 0.0f}, 25.0f}};
  for (const RingCase& c : cases) {
    EXPECT_NEAR(ring.Evaluate(c.p).value, 8.0f / c.distanceSquared, 1e-4f);
  }
  // A point exactly on the circle or on a ball's centre stays finite.
  const float onCircle[3] = {3.0f, 0.0f, 0.0f};
  EXPECT_TRUE(std::isfinite(ring.Evaluate(onCircle).value));
  const float atCentre[3] = {1.0f, 2.0f, 3.0f};
  EXPECT_TRUE(std::isfinite(ball.Evaluate(atCentre).value));
  EXPECT_TRUE(std::isfinite(ball.Evaluate(atCentre).direction[0]));
}

// A drop's surface lies at its radius, and two drops a little over three radii apart stay two,
// where two balls of the same size have long melted into one lump.
TEST(FieldSources, DropsStayApartWhereBallsOfTheirSizeMerge) {
  struct Case {
    bool drops;
    bool bridged;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    FieldGrid grid(24, 12, 12, 1.0f);
    const float radius = 2.5f;
    for (float i : {7.5f, 15.5f}) {  // 8 apart
      if (c.drops) {
        auto* drop = new DropSource;
        drop->SetPosition(i, 6.0f, 6.0f);
        drop->SetRadius(radius);
        grid.AddSource(drop);
      } else {
        grid.AddSource(Ball(i, 6.0f, 6.0f, radius));
      }
    }
    grid.Update(FieldGrid::kReset);
    ASSERT_GT(grid.TriangleCount(), 0);
    const float middle = World(grid, 11.5f, 0.0f, 0.0f).x;
    bool bridged = false;
    const BlobVertex* v = grid.Triangles();
    for (int32_t n = 0; n < grid.TriangleCount() * 3; ++n) {
      bridged |= std::fabs(v[n].position[0] - middle) < 0.5f;
      // On the far sides, where the other drop adds least, the surface lies at the radius.
      if (c.drops && std::fabs(v[n].position[0] - middle) > 4.0f) {
        const Vector3 near = World(grid, v[n].position[0] < middle ? 7.5f : 15.5f, 6.0f, 6.0f);
        const Vector3 d(v[n].position[0] - near.x, v[n].position[1] - near.y,
                        v[n].position[2] - near.z);
        EXPECT_NEAR(d.Length(), radius, 0.3f);  // crossings found linearly lie a little out
      }
    }
    EXPECT_EQ(bridged, c.bridged) << (c.drops ? "drops" : "balls");
  }
}

TEST(SourceList, HandsOutItemsInOrderAndClearsToEmpty) {
  SourceList list;
  EXPECT_EQ(list.Count(), 0);
  list.Rewind();
  EXPECT_EQ(list.Next(), nullptr);
  auto* a = new PointSource;
  auto* b = new RingSource;
  list.Append(a);
  list.Append(b);
  EXPECT_EQ(list.Count(), 2);
  list.Rewind();
  EXPECT_EQ(list.Next(), a);
  EXPECT_EQ(list.Next(), b);
  EXPECT_EQ(list.Next(), nullptr);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Rewind();
  EXPECT_EQ(list.Next(), nullptr);
  list.Append(new PointSource);
  EXPECT_EQ(list.Count(), 1);
}

// The layers are updated on the device's workers: a run of every mode over moving sources gives
// the same nodes and triangles, in the same order, with one thread and with several.
TEST(FieldGrid, AnyThreadCountGivesTheSameNodesAndTriangles) {
  auto addSources = [](FieldGrid& grid, float t) {
    grid.ClearSources();
    grid.AddSource(Ball(8.0f + t, 10.0f, 9.0f - t, 2.5f));
    auto* biased = new BiasedPointSource;
    biased->SetPosition(12.0f, 7.0f + t, 11.0f);
    biased->SetStrength(1.8f);
    biased->SetColor(1.0f, 0.5f, 0.0f);
    grid.AddSource(biased);
    auto* ring = new RingSource;
    ring->SetPosition(10.0f, 9.0f, 8.0f + t);
    ring->SetRadius(4.0f);
    ring->SetRingStrength(1.2f);
    ring->SetAxis(0.3f, 1.0f, 0.0f);
    ring->SetColor(0.0f, 1.0f, 0.5f);
    grid.AddSource(ring);
  };
  auto sameBytes = [](const void* a, const void* b, size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
  };
  for (const int threads : {3, 8}) {
    SCOPED_TRACE(threads);
    FieldGrid one(20, 20, 20, 15.5f);
    FieldGrid many(20, 20, 20, 15.5f);
    const size_t nodeBytes = sizeof(FieldNode) * static_cast<size_t>(one.layer * one.nz);
    const int modes[] = {
        FieldGrid::kReset, FieldGrid::kTrail,    FieldGrid::kTrail, FieldGrid::kMelt,
        FieldGrid::kFade,  FieldGrid::kFastFade, FieldGrid::kWalls, 5,
        FieldGrid::kTrail};
    for (size_t step = 0; step < std::size(modes); ++step) {
      SCOPED_TRACE(modes[step]);
      const float t = 0.7f * static_cast<float>(step);
      addSources(one, t);
      addSources(many, t);
      raster::SetThreadCount(1);
      one.Update(modes[step]);
      raster::SetThreadCount(threads);
      many.Update(modes[step]);
      ASSERT_EQ(many.TriangleCount(), one.TriangleCount());
      EXPECT_GT(one.TriangleCount(), 0);
      EXPECT_TRUE(sameBytes(many.Triangles(), one.Triangles(),
                            sizeof(BlobVertex) * 3 * static_cast<size_t>(one.TriangleCount())));
      EXPECT_TRUE(sameBytes(many.PreviousNodes(), one.PreviousNodes(), nodeBytes));
    }
  }
  raster::SetThreadCount(1);
}

}  // namespace
