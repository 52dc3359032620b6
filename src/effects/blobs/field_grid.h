// The metaball engine of the blob effects: a scalar field sampled on a regular grid of nodes from
// a list of sources, kept, faded or shifted between frames, and turned into triangles where it
// crosses 1.0 by marching cubes.
#pragma once

#include <cstdint>
#include <memory>

#include "effects/blobs/field_source.h"

struct FieldNode {
  float value;
  float gradient[3];  // (i, j, k) order; the unnormalised surface normal
  float color[3];
  float count;  // 1 plus the contributions since the last reset
};

// The iso-surface crossing on the edge from a node to its +i, +j or +k neighbour.
struct EdgeCrossing {
  float offset;  // world units from the lower-index node
  float normal[3];
  float color[3];
  float unused;
};

struct BlobVertex {
  float position[3];
  float normal[3];  // (i, j, k) order
  float color[3];
};

class FieldGrid {
 public:
  // Update modes; any other value leaves the nodes as they are and accumulates on top.
  enum Mode : int {
    kReset = 0,
    kTrail = 1,
    kMelt = 2,
    kFade = 3,
    kFastFade = 4,
    kWalls = 11,
  };
  static constexpr float kIsoValue = 1.0f;
  static constexpr float kWallValue = 1.5f;
  static constexpr int kMaxTrianglesPerCube = 12;

  FieldGrid(int32_t nx, int32_t ny, int32_t nz, float cell);
  FieldGrid(const FieldGrid&) = delete;
  FieldGrid& operator=(const FieldGrid&) = delete;

  // The grid takes ownership.
  void AddSource(FieldSource* source) { sources.Append(source); }
  void ClearSources() { sources.Clear(); }
  // Applies the mode, adds the sources and, with withSurface, polygonises. Layers of constant k are
  // worked on by the device's worker threads; each writes only its own layer, so any thread count
  // gives the same nodes and triangles. withSurface false: the field only (it carries over to the
  // next update in the trail modes), no triangles; for a frame whose picture nobody sees.
  void Update(int mode, bool withSurface = true);

  int32_t TriangleCount() const { return triangleCount; }
  // TriangleCount() triangles of three vertices each; callers may change them in place, and may
  // use the buffer up to TriangleCapacity() triangles (an update never fills it).
  BlobVertex* Triangles() { return triangles.get(); }
  int32_t TriangleCapacity() const { return (nx - 1) * (ny - 1) * (nz - 1) * kMaxTrianglesPerCube; }

  int32_t NodeIndex(int32_t i, int32_t j, int32_t k) const { return i + nx * j + layer * k; }
  // The node array the next update works on, and the one the last update polygonised.
  FieldNode* CurrentNodes() { return nodes[current].get(); }
  FieldNode* PreviousNodes() { return nodes[other].get(); }
  // The crossing record on the edge from node (i, j, k) along axis 0 (i), 1 (j) or 2 (k).
  const EdgeCrossing& Crossing(int axis, int32_t i, int32_t j, int32_t k) const {
    const EdgeCrossing* arrays[3] = {edgesI.get(), edgesJ.get(), edgesK.get()};
    return arrays[axis][NodeIndex(i, j, k)];
  }

  int32_t nx;
  int32_t ny;
  int32_t nz;
  float cell;
  float halfCell;
  int32_t layer;
  int32_t triangleCount = 0;

 private:
  // The nodes of layer k: the mode, the sources' sum and the colours' average.
  void UpdateNodes(int mode, int32_t k);
  void ApplyMode(int mode, int32_t k);
  void Accumulate(int32_t k);
  // The walls mode's normals: every node of layer k gets the field's downhill slope from its
  // neighbours' values, which leaves the walls facing into the room and the balls outward.
  void SlopeGradients(int32_t k);
  // The crossings on the edges from the nodes of layer k.
  void ComputeCrossings(int32_t k);
  // The case of every cube between layers k and k + 1; returns how many vertices they make.
  int32_t ClassifySlab(int32_t k);
  // The triangles of the cubes between layers k and k + 1, written from out on.
  void PolygoniseSlab(int32_t k, BlobVertex* out) const;
  void Cross(const FieldNode& a, const FieldNode& b, EdgeCrossing& crossing) const;

  std::unique_ptr<uint8_t[]> cubeCases;
  // Where each slab's vertices start in the triangle array, and (last) how many there are.
  std::unique_ptr<int32_t[]> slabStart;
  std::unique_ptr<BlobVertex[]> triangles;
  std::unique_ptr<EdgeCrossing[]> edgesI;
  std::unique_ptr<EdgeCrossing[]> edgesJ;
  std::unique_ptr<EdgeCrossing[]> edgesK;
  std::unique_ptr<FieldNode[]> nodes[2];
  int32_t current = 1;
  int32_t other = 0;
  SourceList sources;
};
