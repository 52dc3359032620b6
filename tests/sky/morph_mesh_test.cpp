#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "archive/data_archive.h"
#include "effects/effects_fixture.h"
#include "sequencing/random_table.h"
#include "sky/sky_fixture.h"

namespace {

using MorphMeshTest = SkyTest;

std::string TetrahedronEntry() {
  const MorphMeshData t = Tetrahedron();
  std::vector<float> flat;
  for (const Vector3& p : t.positions) flat.insert(flat.end(), {p.x, p.y, p.z});
  return MeshEntry(t.frameCount, t.vertexCount, flat, t.triangles, t.edges);
}

TEST_F(MorphMeshTest, LoadsAWellFormedEntry) {
  ArchiveFile file({{"pp.dat", TetrahedronEntry()}});
  SkyParameters owner;
  MorphMesh mesh(owner);
  ASSERT_EQ(mesh.Load(file.Archive(), "pp.dat"), "");
  EXPECT_EQ(mesh.frameCount, 2u);
  EXPECT_EQ(mesh.vertexCount, 4u);
  EXPECT_EQ(mesh.triangleCount, 4u);
  EXPECT_EQ(mesh.edgeCount, 6u);
  EXPECT_EQ(mesh.drawIndices[4], 3);
  EXPECT_EQ(mesh.FramePosition(1, 2).y, 2.0f * mesh.FramePosition(0, 2).y);
  const float edge = 20.0f * std::sqrt(2.0f / 3.0f);  // side of a tetrahedron of radius 10
  EXPECT_NEAR(mesh.edges[5].restLength, edge, 1e-3f);
  EXPECT_EQ(mesh.edges[5].stiffness, 0.46f);
  EXPECT_EQ(mesh.vertices[3].anchorK, 0.15f);
  EXPECT_EQ(mesh.vertices[3].position.x, mesh.FramePosition(0, 3).x);
}

// A coordinate that is no number, or far beyond any body, would reach the device as such.
TEST_F(MorphMeshTest, RejectsNonFiniteOrAbsurdCoordinatesNamingTheOffset) {
  const MorphMeshData t = Tetrahedron();
  const struct {
    size_t index;  // into the flat coordinates
    float value;
    const char* offset;
  } cases[] = {{0, std::nanf(""), "positions at offset 8 "},
               {4, INFINITY, "positions at offset 24 "},
               {23, -1e6f, "positions at offset 100 "}};
  for (const auto& c : cases) {
    std::vector<float> flat;
    for (const Vector3& p : t.positions) flat.insert(flat.end(), {p.x, p.y, p.z});
    flat[c.index] = c.value;
    ArchiveFile file(
        {{"pp.dat", MeshEntry(t.frameCount, t.vertexCount, flat, t.triangles, t.edges)}});
    MorphMeshData data;
    const std::string fault = ReadMorphMeshData(file.Archive(), "pp.dat", data);
    EXPECT_NE(fault.find(std::string("Error reading pp.dat: ") + c.offset), std::string::npos)
        << fault;
  }
}

// Found by fuzzing: a vertex a hair from the centre of an explosion was pushed to infinity, and
// the lighting of the infinite body made NaN colours, which no colour byte holds.
TEST_F(MorphMeshTest, AVertexNextToTheExplosionCentreStaysFinite) {
  MorphMeshData data = Tetrahedron();
  data.positions[0] = {2e-21f, 2e-21f, 2e-21f};
  SkyParameters owner;
  MorphMesh mesh(owner);
  mesh.Build(data);
  mesh.Explode(5.0f, Vector3{0.0f, 0.0f, 0.0f});
  for (int step = 0; step < 5; ++step) mesh.Tick();
  for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
    SCOPED_TRACE(v);
    const MeshVertex& vertex = mesh.vertices[v];
    for (float f : {vertex.position.x, vertex.velocity.x, vertex.diffuse[0], vertex.specular[0],
                    mesh.tlVertices[v].sx, mesh.tlVertices[v].tu}) {
      EXPECT_TRUE(std::isfinite(f)) << f;
    }
  }
  // The other vertices are still pushed outward.
  EXPECT_GT(mesh.vertices[1].position.LengthSquared(), data.positions[1].LengthSquared());
}

TEST_F(MorphMeshTest, RejectsMalformedEntriesNamingTheField) {
  const std::vector<float> one = {1, 2, 3};
  const std::string good = TetrahedronEntry();
  std::string hugeVertexCount = MeshEntry(1, 70000, std::vector<float>(3 * 70000, 1.0f), {}, {});
  struct Case {
    const char* what;
    std::string bytes;
    const char* field;
  } cases[] = {
      {"empty", "", "frameCount"},
      {"no frames", MeshEntry(0, 1, one, {0, 0, 0}, {}), "frameCount"},
      {"no vertices", MeshEntry(1, 0, {}, {0, 0, 0}, {}), "vertexCount"},
      {"positions cut off", good.substr(0, 40), "vertexCount"},
      {"more vertices than 16-bit indices reach", hugeVertexCount, "vertexCount"},
      {"no triangles", MeshEntry(1, 1, one, {}, {}), "triangleCount"},
      {"triangles cut off", good.substr(0, 8 + 96 + 4 + 20), "triangleCount"},
      {"triangle index past the vertices", MeshEntry(1, 1, one, {0, 1, 0}, {}), "triangles"},
      {"edge count missing", good.substr(0, 8 + 96 + 4 + 48), "edgeCount"},
      {"edges cut off", good.substr(0, good.size() - 4), "edgeCount"},
      {"edge index past the vertices", MeshEntry(1, 1, one, {0, 0, 0}, {0, 7}), "edges"},
  };
  for (const Case& c : cases) {
    ArchiveFile file({{"pp.dat", c.bytes}});
    SkyParameters owner;
    MorphMesh mesh(owner);
    const std::string fault = mesh.Load(file.Archive(), "pp.dat");
    EXPECT_NE(fault.find("pp.dat"), std::string::npos) << c.what << ": " << fault;
    EXPECT_NE(fault.find(c.field), std::string::npos) << c.what << ": " << fault;
    EXPECT_NE(fault.find("offset"), std::string::npos) << c.what << ": " << fault;
    EXPECT_EQ(mesh.vertexCount, 0u) << c.what;
  }
  ArchiveFile other({{"other.dat", good}});
  SkyParameters owner;
  MorphMesh mesh(owner);
  EXPECT_NE(mesh.Load(other.Archive(), "pp.dat").find("missing"), std::string::npos);
}

TEST_F(MorphMeshTest, MeteorPoolHoldsAtMost99AndIgnoresRemovalWhenEmpty) {
  SkyParameters owner;
  MorphMesh mesh(owner);
  mesh.Build(BuiltBody());
  mesh.AddMeteors(-1);
  EXPECT_EQ(mesh.meteorCount, 0u);
  for (int k = 0; k < 120; ++k) mesh.AddMeteors(1);
  EXPECT_EQ(mesh.meteorCount, 99u);
  for (uint32_t m = 0; m < mesh.meteorCount; ++m) {
    const Meteor& meteor = mesh.meteors[m];
    ASSERT_LT(meteor.vertex, mesh.vertexCount);
    EXPECT_GE(meteor.t, 8.0f);
    EXPECT_LE(meteor.t, 13.0f);
    EXPECT_GE(meteor.speed, 0.1f);
    EXPECT_LE(meteor.speed, 0.2f);
    EXPECT_EQ(std::max({meteor.colour[0], meteor.colour[1], meteor.colour[2]}), 1.0f);
  }
  const uint32_t lastVertex = mesh.meteors[98].vertex;
  mesh.AddMeteors(-1);
  EXPECT_EQ(mesh.meteorCount, 98u);
  bool stillLinked = false;
  for (uint32_t m = 0; m < 98; ++m) stillLinked |= mesh.meteors[m].vertex == lastVertex;
  if (!stillLinked) {
    EXPECT_EQ(mesh.vertices[lastVertex].meteor, nullptr);
  }
  for (int k = 0; k < 200; ++k) mesh.AddMeteors(-1);
  EXPECT_EQ(mesh.meteorCount, 0u);
  for (const MeshVertex& vertex : mesh.vertices) EXPECT_EQ(vertex.meteor, nullptr);
}

TEST_F(MorphMeshTest, MeteorColourIsScaledToItsLargestDrawAndAllZeroDrawsGiveWhite) {
  struct Case {
    int32_t draws[3];
    float colour[3];
  } cases[] = {
      {{8000, 16000, 4000}, {0.5f, 1.0f, 0.25f}},
      {{0, 0, 0}, {1.0f, 1.0f, 1.0f}},
      {{0, 0, 3}, {0.0f, 0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SkyParameters owner;
    MorphMesh mesh(owner);
    mesh.Build(Tetrahedron());
    randomTable.readIndex = 0;
    randomTable.values[0] = 32767;  // t = 13
    randomTable.values[1] = 0;      // speed = 0.1
    for (int k = 0; k < 3; ++k) randomTable.values[2 + k] = c.draws[k];
    mesh.AddMeteors(1);
    const Meteor& meteor = mesh.meteors[0];
    EXPECT_NEAR(meteor.t, 13.0f, 1e-4f);
    EXPECT_NEAR(meteor.speed, 0.1f, 1e-6f);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(meteor.colour[k], c.colour[k]);
    const Vector3 expected = mesh.vertices[meteor.vertex].position * meteor.t;
    EXPECT_NEAR(meteor.position.x, expected.x, 1e-4f);
    EXPECT_EQ(mesh.vertices[meteor.vertex].meteor, &meteor);
  }
}

TEST_F(MorphMeshTest, FirstImpactOnASharedVertexClearsItsLinkAndDentsIt) {
  SkyParameters owner;
  PlaceCamera(owner);
  MorphMesh mesh(owner);
  mesh.Build(BuiltBody());
  mesh.AddMeteors(1);
  mesh.AddMeteors(1);
  // Both head for vertex 5; the second was assigned last, so the vertex glows for it.
  for (Meteor& meteor : mesh.meteors) meteor.vertex = 5;
  mesh.vertices[5].meteor = &mesh.meteors[1];
  mesh.meteors[0].t = 1.25f;
  mesh.meteors[0].speed = 0.1f;
  mesh.meteors[1].t = 12.0f;
  mesh.meteors[1].speed = 0.1f;
  const Vector3 before = mesh.vertices[5].position;
  mesh.Tick();
  // Respawned far out on another vertex; vertex 5 lost its link although meteor 1 still comes.
  EXPECT_GE(mesh.meteors[0].t, 8.0f);
  if (mesh.meteors[0].vertex != 5) {
    EXPECT_EQ(mesh.vertices[5].meteor, nullptr);
  }
  EXPECT_NEAR(mesh.meteors[1].t, 11.9f, 1e-5f);
  // The dent: a unit step towards the centre.
  const Vector3 moved = mesh.vertices[5].position - before;
  EXPECT_LT(Vector3::Dot(moved, before), 0.0f);
  EXPECT_NEAR(moved.Length(), 1.0f, 0.02f);
}

TEST_F(MorphMeshTest, FacingAwayVertexKeepsItsColoursAndGlow) {
  SkyParameters owner;
  PlaceCamera(owner);  // forward = (0, 0, -1)
  MorphMesh mesh(owner);
  mesh.Build(Tetrahedron());
  MeshVertex& away = mesh.vertices[0];
  away.normal = {0.0f, 0.0f, 1.0f};  // forward · normal = -1
  for (int c = 0; c < 3; ++c) {
    away.diffuse[c] = 0.3f;
    away.specular[c] = 0.6f;
    away.glow[c] = 0.5f;
  }
  mesh.LightAndProject(0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(away.diffuse[c], 0.3f);
    EXPECT_EQ(away.specular[c], 0.6f);
    EXPECT_EQ(away.glow[c], 0.5f);
  }
  EXPECT_EQ(mesh.tlVertices[0].color, 0xFF4C4C4Cu);

  MeshVertex& facing = mesh.vertices[1];
  facing.normal = {0.0f, 0.0f, -1.0f};
  for (int c = 0; c < 3; ++c) facing.glow[c] = 0.5f;
  owner.lightCount = 0;
  mesh.LightAndProject(1);
  for (int c = 0; c < 3; ++c) {
    // Unlit, the mirror still shows its share of the reflection.
    EXPECT_EQ(facing.diffuse[c], MorphMesh::kMirrorShare);
    EXPECT_NEAR(facing.specular[c], 0.15f + 0.5f - 0.2f, 1e-6f);
    EXPECT_NEAR(facing.glow[c], 0.5f * 0.85f, 1e-6f);
  }
}

TEST_F(MorphMeshTest, FrontLightAndProjection) {
  SkyParameters owner;
  PlaceCamera(owner);
  owner.lightCount = 1;
  owner.lights[0].position = {0.0f, 0.0f, -500.0f};
  MorphMesh mesh(owner);
  mesh.Build(Tetrahedron());
  MeshVertex& v = mesh.vertices[0];
  v.position = {0.0f, 0.0f, -10.0f};
  v.normal = {0.0f, 0.0f, -1.0f};
  mesh.LightAndProject(0);
  // Straight on: the mirror's share plus 0.6 · material of the rest, no specular beyond the base
  // (the light's is black).
  const float lit = 1.0f - MorphMesh::kMirrorShare;
  EXPECT_NEAR(v.diffuse[0], MorphMesh::kMirrorShare + 0.6f * lit, 1e-3f);
  EXPECT_NEAR(v.diffuse[1], MorphMesh::kMirrorShare + 0.48f * lit, 1e-3f);
  EXPECT_NEAR(v.specular[0], 0.0f, 1e-6f);  // 0.15 - 0.2, limited to 0
  // The eye looks from the far side of the origin: depth 95 - 10.
  EXPECT_NEAR(-v.cameraPos.z, 85.0f, 1e-3f);
  EXPECT_NEAR(mesh.tlVertices[0].sz, 85.0f * 0.0004f, 1e-5f);
  EXPECT_NEAR(mesh.tlVertices[0].sx, 320.0f, 1e-3f);
  EXPECT_NEAR(mesh.tlVertices[0].sy, 240.0f, 1e-3f);
  // Reflection straight back: u = v = 0.5.
  EXPECT_NEAR(mesh.tlVertices[0].tu, 0.5f, 1e-3f);
  EXPECT_NEAR(mesh.tlVertices[0].tv, 0.5f, 1e-3f);
}

TEST_F(MorphMeshTest, BlendOvershootsThenSnapsKeepingTheLastBlendedRestLengths) {
  SkyParameters owner;
  MorphMesh mesh(owner);
  mesh.Build(Tetrahedron());
  const float side = mesh.edges[0].restLength;
  mesh.StartMorph(0.3f);
  EXPECT_EQ(mesh.targetFrame, 1u);
  for (int k = 0; k < 3; ++k) mesh.Tick();  // t = 0.9
  EXPECT_EQ(mesh.morphing, 1);
  EXPECT_NEAR(mesh.edges[0].restLength, side * 1.9f, 1e-3f);
  EXPECT_NEAR(mesh.vertices[2].restPosition.x, mesh.FramePosition(0, 2).x * 1.9f, 1e-4f);
  mesh.Tick();  // t = 1.2: snap to frame 1
  EXPECT_EQ(mesh.morphing, 0);
  EXPECT_EQ(mesh.currentFrame, 1u);
  EXPECT_EQ(mesh.t, 0.0f);
  EXPECT_EQ(mesh.vertices[2].restPosition.x, mesh.FramePosition(1, 2).x);
  EXPECT_NEAR(mesh.edges[0].restLength, side * 1.9f, 1e-3f);
  // From the last frame the next blend goes back to the first.
  mesh.StartMorph(0.03f);
  EXPECT_EQ(mesh.targetFrame, 0u);
  EXPECT_EQ(mesh.morphSpeed, 0.03f);
}

TEST_F(MorphMeshTest, AnchorsAndSpringsPullTowardsTheRestShape) {
  SkyParameters owner;
  MorphMesh mesh(owner);
  mesh.Build(Tetrahedron());
  for (MeshEdge& edge : mesh.edges) edge.stiffness = 0.0f;
  mesh.offsetSmoothing = mesh.velocitySmoothing = 0.0f;
  mesh.vertices[0].position += Vector3{1.0f, 0.0f, 0.0f};
  mesh.Tick();
  // Pulled back by 0.15 of the offset, then the velocity is damped.
  const MeshVertex& v = mesh.vertices[0];
  EXPECT_NEAR(v.position.x - v.restPosition.x, 0.85f, 1e-5f);
  EXPECT_NEAR(v.velocity.x, -0.15f * 0.95f, 1e-5f);

  SkyParameters free;
  free.meshAnchorK = 0.0f;
  MorphMesh springs(free);
  springs.Build(Tetrahedron());
  springs.offsetSmoothing = springs.velocitySmoothing = 0.0f;
  springs.vertices[0].position *= 1.1f;  // stretches edges 0-1, 0-2, 0-3
  springs.Tick();
  // Vertex 1 is pulled toward vertex 0 along their edge.
  const Vector3 towards = springs.vertices[0].position - springs.vertices[1].position;
  EXPECT_GT(Vector3::Dot(springs.vertices[1].velocity, towards), 0.0f);
}

TEST_F(MorphMeshTest, ExplodePushesOutwardByInverseDistanceAndSkipsTheCentre) {
  SkyParameters owner;
  MorphMesh mesh(owner);
  mesh.Build(Tetrahedron());
  mesh.vertices[0].position = {4.0f, 0.0f, 0.0f};
  mesh.vertices[1].position = {0.0f, 0.0f, 0.0f};
  mesh.Explode(60.0f, {2.0f, 0.0f, 0.0f});
  EXPECT_FLOAT_EQ(mesh.vertices[0].velocity.x, 30.0f);  // d = 2: 2 / 4 · 60
  EXPECT_FLOAT_EQ(mesh.vertices[1].velocity.x, -30.0f);
  mesh.vertices[1].velocity = {};
  mesh.Explode(60.0f, {0.0f, 0.0f, 0.0f});
  EXPECT_EQ(mesh.vertices[1].velocity.LengthSquared(), 0.0f);
  EXPECT_TRUE(std::isfinite(mesh.vertices[1].velocity.x));
}

}  // namespace

namespace {

// The largest distance, over the vertices, between a vertex's offset from its rest place and the
// average offset of its neighbours: 0 for a body moved or swollen as a whole, large for a spike.
float Roughness(const MorphMesh& mesh) {
  float worst = 0.0f;
  for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
    Vector3 around{};
    const uint32_t first = mesh.neighbourStart[v], last = mesh.neighbourStart[v + 1];
    for (uint32_t k = first; k < last; ++k) {
      const MeshVertex& n = mesh.vertices[mesh.neighbours[k]];
      around += n.position - n.restPosition;
    }
    around *= 1.0f / static_cast<float>(last - first);
    const MeshVertex& here = mesh.vertices[v];
    worst = std::max(worst, (here.position - here.restPosition - around).Length());
  }
  return worst;
}

}  // namespace

// A meteor's strike dents the body as a smooth hollow, and a burst swells it as a whole: neither
// leaves the spikes and creases that made the chrome read as crumpled rock.
TEST_F(MorphMeshTest, StrikesAndBurstsLeaveTheBodySmooth) {
  SkyParameters owner;
  PlaceCamera(owner);
  MorphMesh mesh(owner);
  mesh.Build(BuiltBody());
  const uint32_t struck = 100;
  const Vector3 rest = mesh.vertices[struck].position;
  float deepest = 0.0f, roughest = 0.0f;
  for (int strike = 0; strike < 4; ++strike) {
    // As an impact does it: a unit step towards the centre.
    mesh.vertices[struck].velocity -= rest * (1.0f / rest.Length());
    for (int step = 0; step < 10; ++step) {
      mesh.Tick();
      deepest = std::max(deepest,
                         Vector3::Dot(rest - mesh.vertices[struck].position, rest) / rest.Length());
      roughest = std::max(roughest, Roughness(mesh));
    }
  }
  EXPECT_GT(deepest, 0.5f);   // still a dent a viewer sees
  EXPECT_LT(roughest, 1.0f);  // unsmoothed: 2.5

  mesh.Explode(70.0f, {});
  float swell = 0.0f;
  roughest = 0.0f;
  for (int step = 0; step < 40; ++step) {
    mesh.Tick();
    swell = std::max(swell, mesh.vertices[struck].position.Length() - rest.Length());
    roughest = std::max(roughest, Roughness(mesh));
  }
  EXPECT_GT(swell, 3.0f);
  EXPECT_LT(roughest, 1.0f);  // unsmoothed: 3.3
}

// A glow spreads one edge a step, evenly: spread edge after edge in place, it ran down whole chains
// of edges in one step and drew bright cracks across the body.
TEST_F(MorphMeshTest, GlowSpreadsOneEdgeAStep) {
  SkyParameters owner;
  PlaceCamera(owner);
  MorphMesh mesh(owner);
  mesh.Build(BuiltBody());
  const uint32_t lit = 200;
  for (float& g : mesh.vertices[lit].glow) g = 1.0f;
  mesh.Tick();
  std::vector<bool> near(mesh.vertexCount, false);
  near[lit] = true;
  for (uint32_t k = mesh.neighbourStart[lit]; k < mesh.neighbourStart[lit + 1]; ++k) {
    near[mesh.neighbours[k]] = true;
    EXPECT_GT(mesh.vertices[mesh.neighbours[k]].glow[0], 0.05f);
  }
  for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
    if (!near[v]) {
      EXPECT_EQ(mesh.vertices[v].glow[0], 0.0f) << v;
    }
  }
}
