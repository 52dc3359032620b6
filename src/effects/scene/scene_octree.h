// The static set: every face of the static objects baked once into world space, sorted by
// material into command lists, and spread over a four-level octree that each frame is walked
// against the view volume.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/scene/scene_material.h"
#include "effects/scene/scene_types.h"
#include "effects/scene/scene_view.h"
#include "platform/d3d/d3d_types.h"

// Triangles of this area or more are drawn every frame from their own list, outside the tree.
constexpr float kBigPolygonArea = 3500.0f;
constexpr int kOctreeDepth = 4;
// One draw call takes at most this many vertices; longer runs go in several calls.
constexpr uint32_t kMaxRunVertices = 49998;

// Our device ignores the draw flags; the values only say what the caller asks.
constexpr DWORD kDrawDoNotLight = 0x1;
constexpr DWORD kDrawDoNotClip = 0x2;

struct WorldVertex {
  Vector3 position;
  Vector3 normal;  // kept, not used for drawing
  Vector4 clip;
  int32_t stamp = kNoFrameStamp;
  uint32_t colour = 0xFFFFFFFFu;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float rhw = 0.0f;
};

struct PolygonCorner {
  float u = 0.0f;
  float v = 0.0f;
  float lightmapU = 0.0f;
  float lightmapV = 0.0f;
};

struct WorldPolygon {
  int32_t stamp = kNoFrameStamp;
  uint32_t vertices[3] = {};  // into the vertex pool
  PolygonCorner corners[3];
  int32_t material = 0;
  Vector3 normal;
};

// A material marker, or a run of polygons (indices into the pool) drawn with the marker before it.
struct CommandEntry {
  bool marker = false;
  int32_t material = 0;
  std::vector<uint32_t> polygons;
};
using CommandList = std::vector<CommandEntry>;

struct OctreeNode {
  Vector3 minimum;
  Vector3 maximum;
  Vector3 corners[8];
  Vector3 centre;
  float radius = 0.0f;
  CommandList list;
  std::unique_ptr<OctreeNode> children[8];
  bool leaf = false;
};

struct SceneOctree {
  std::unique_ptr<OctreeNode> root;
  CommandList mainList;
  CommandList bigList;
  Vector3 rootMinimum;
  Vector3 rootMaximum;
  std::vector<WorldVertex> vertices;
  std::vector<WorldPolygon> polygons;
  std::vector<D3DTLVERTEX2> batch;  // room for one draw call, allocated once

  // What the last frame did, for the measures.
  uint32_t polygonsDrawn = 0;
  uint32_t verticesProjected = 0;
};

struct OctreeDrawContext {
  const SceneView& view;
  const std::vector<SceneMaterial>& materials;
  MaterialCache& cache;
};

// Bakes the static objects at time 0, sorts and splits their polygons and builds the tree.
void BuildOctree(SceneOctree& octree, const Scene& scene);
// The node for `box` from the polygons of the parent list that touch it; null at depth 0.
std::unique_ptr<OctreeNode> BuildNode(const SceneOctree& octree, const Vector3& minimum,
                                      const Vector3& maximum, const CommandList& parent, int depth);
// Draws the visible part of the tree, then the big polygons.
void DrawOctree(SceneOctree& octree, const OctreeDrawContext& context);
void VisitNode(SceneOctree& octree, const OctreeNode& node, const OctreeDrawContext& context);
void DrawCommandList(SceneOctree& octree, const CommandList& list, bool clipping,
                     const OctreeDrawContext& context);

// Half the length of the cross product of two edges.
float TriangleArea(const Vector3& v0, const Vector3& v1, const Vector3& v2);
