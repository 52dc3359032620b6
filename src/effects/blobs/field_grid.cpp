#include "effects/blobs/field_grid.h"

#include <memory>
#include <utility>

#include "effects/blobs/marching_cubes_table.h"
#include "platform/raster/workers.h"

namespace {

constexpr float kResetColor = 0.15f;

void ResetNode(FieldNode& node) {
  node.value = 0.0f;
  node.gradient[0] = node.gradient[1] = node.gradient[2] = 0.0f;
  node.color[0] = node.color[1] = node.color[2] = kResetColor;
  node.count = 1.0f;
}

// Where each cube edge's crossing lives: the axis array (0 = i, 1 = j, 2 = k), the node offset
// (di, dj, dk) from the cube's base corner, and where along the cube the vertex sits, as offsets
// of (X, Y, Z) in cells with the crossing's offset added on the edge's own axis.
struct EdgeSite {
  int axis;
  int di, dj, dk;
};
constexpr EdgeSite kEdgeSites[12] = {
    {1, 0, 0, 0}, {0, 0, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1},
    {1, 1, 0, 1}, {0, 0, 0, 1}, {2, 0, 0, 0}, {2, 0, 1, 0}, {2, 1, 1, 0}, {2, 1, 0, 0},
};
// The cube's corners by case bit, as (di, dj, dk).
constexpr int kCornerOffsets[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                      {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};

}  // namespace

FieldGrid::FieldGrid(int32_t nxValue, int32_t nyValue, int32_t nzValue, float cellValue)
    : nx(nxValue),
      ny(nyValue),
      nz(nzValue),
      cell(cellValue),
      halfCell(cellValue * 0.5f),
      layer(nxValue * nyValue) {
  const size_t cubes = static_cast<size_t>(nx - 1) * (ny - 1) * (nz - 1);
  const size_t records = static_cast<size_t>(nx + 1) * (ny + 1) * (nz + 1);
  cubeCases = std::make_unique<uint8_t[]>(cubes);
  slabStart = std::make_unique<int32_t[]>(static_cast<size_t>(nz));
  // Room for the worst case, left unwritten: only the triangles an update makes are ever read,
  // so pages the surface never reaches are never touched.
  triangles = std::make_unique_for_overwrite<BlobVertex[]>(cubes * kMaxTrianglesPerCube * 3);
  edgesI = std::make_unique<EdgeCrossing[]>(records);
  edgesJ = std::make_unique<EdgeCrossing[]>(records);
  edgesK = std::make_unique<EdgeCrossing[]>(records);
  for (auto& array : nodes) {
    array = std::make_unique<FieldNode[]>(records);
    for (size_t n = 0; n < records; ++n) ResetNode(array[n]);
  }
}

void FieldGrid::Update(int mode, bool withSurface) {
  // Each pass reads the layers next to its own only from what the pass before wrote. A slab's
  // triangles go where those of the slabs below it end, as one pass over the cubes puts them.
  // The passes touch only the grid's own arrays, so they run beside the last frame's drawing.
  raster::ParallelForBeside(nz, [&](int k) { UpdateNodes(mode, k); });
  if (withSurface) {
    if (mode == kWalls) raster::ParallelForBeside(nz, [&](int k) { SlopeGradients(k); });
    raster::ParallelForBeside(nz, [&](int k) {
      ComputeCrossings(k);
      if (k < nz - 1) slabStart[k + 1] = ClassifySlab(k);
    });
    slabStart[0] = 0;
    for (int32_t k = 1; k < nz; ++k) slabStart[k] += slabStart[k - 1];
    raster::ParallelForBeside(nz - 1,
                              [&](int k) { PolygoniseSlab(k, triangles.get() + slabStart[k]); });
    triangleCount = slabStart[nz - 1] / 3;
  } else {
    triangleCount = 0;
  }
  std::swap(current, other);
}

void FieldGrid::UpdateNodes(int mode, int32_t k) {
  ApplyMode(mode, k);
  Accumulate(k);
  FieldNode* n = nodes[current].get();
  for (int32_t index = layer * k; index < layer * (k + 1); ++index) {
    const float inverse = 1.0f / n[index].count;
    for (float& c : n[index].color) c *= inverse;
  }
}

void FieldGrid::ApplyMode(int mode, int32_t k) {
  FieldNode* n = nodes[current].get();
  const FieldNode* o = nodes[other].get();
  const int32_t begin = layer * k;
  const int32_t end = begin + layer;
  switch (mode) {
    case kReset:
      for (int32_t index = begin; index < end; ++index) ResetNode(n[index]);
      break;
    case kTrail:
      // The last layer, like every border layer, stays below the surface value: a trail
      // shifted into it would be cut off there, where no cube lies beyond, and show a hole.
      if (k == nz - 1) {
        for (int32_t index = begin; index < end; ++index) ResetNode(n[index]);
      } else if (k >= 1) {
        for (int32_t index = begin; index < end; ++index) {
          const FieldNode& below = o[index - layer];
          n[index].value = below.value * 0.65f - 0.65f;
          for (int a = 0; a < 3; ++a) {
            n[index].gradient[a] = below.gradient[a] * 0.65f;
            n[index].color[a] = below.color[a];
          }
          n[index].count = 1.0f;
        }
      }
      break;
    case kMelt:
      if (k < 1) break;
      for (int32_t index = begin; index < end; ++index) {
        FieldNode& node = n[index];
        node.value = node.value > 1.0f ? node.value * 0.85f - 0.6f : 0.0f;
        for (float& c : node.color) c = c * 0.85f - 0.1f;
        node.count = 1.0f;
      }
      break;
    case kFade:
    case kFastFade: {
      if (k < 1) break;
      const float keep = mode == kFade ? 0.75f : 0.35f;
      for (int32_t index = begin; index < end; ++index) {
        FieldNode& node = n[index];
        node.value = node.value * keep - 0.2f;
        for (float& c : node.color) c *= keep;
        node.count = 1.0f;
      }
      break;
    }
    case kWalls:
      for (int32_t j = 0; j < ny; ++j) {
        for (int32_t i = 0; i < nx; ++i) {
          FieldNode& node = n[NodeIndex(i, j, k)];
          ResetNode(node);
          // Five faces of the box; the face at j = ny - 1 stays open.
          if (j == 0 || i == 0 || i == nx - 1 || k == 0 || k == nz - 1) node.value = kWallValue;
        }
      }
      break;
    default:
      break;
  }
}

void FieldGrid::Accumulate(int32_t k) {
  // The border layers never receive contributions.
  if (k < 1 || k >= nz - 1) return;
  FieldNode* n = nodes[current].get();
  sources.ForEach([&](const FieldSource& source) {
    for (int32_t j = 1; j < ny - 1; ++j) {
      for (int32_t i = 1; i < nx - 1; ++i) {
        const float p[3] = {static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f,
                            static_cast<float>(k) + 0.5f};
        const FieldContribution r = source.Evaluate(p);
        FieldNode& node = n[NodeIndex(i, j, k)];
        node.value += r.value;
        for (int a = 0; a < 3; ++a) {
          node.gradient[a] += r.direction[a];
          node.color[a] += r.color[a];
        }
        node.count += 1.0f;
      }
    }
  });
}

void FieldGrid::SlopeGradients(int32_t k) {
  // Only values are read and only this layer's gradients written, so the layers may go at once.
  FieldNode* n = nodes[current].get();
  auto slope = [n](int32_t index, int32_t at, int32_t count, int32_t stride) {
    const bool hasBelow = at > 0;
    const bool hasAbove = at < count - 1;
    const float below = hasBelow ? n[index - stride].value : n[index].value;
    const float above = hasAbove ? n[index + stride].value : n[index].value;
    // Central differences inside, one-sided at the grid's faces.
    return (below - above) * (hasBelow && hasAbove ? 0.5f : 1.0f);
  };
  for (int32_t j = 0; j < ny; ++j) {
    for (int32_t i = 0; i < nx; ++i) {
      const int32_t index = NodeIndex(i, j, k);
      float* g = n[index].gradient;
      g[0] = slope(index, i, nx, 1);
      g[1] = slope(index, j, ny, nx);
      g[2] = slope(index, k, nz, layer);
    }
  }
}

void FieldGrid::Cross(const FieldNode& a, const FieldNode& b, EdgeCrossing& crossing) const {
  const float v1 = a.value;
  const float v2 = b.value;
  const bool crossed = (v1 >= kIsoValue || v2 >= kIsoValue) && (v1 <= kIsoValue || v2 <= kIsoValue);
  if (!crossed) return;
  float t;
  if (v1 == v2) {
    // Both ends exactly on the surface: the whole edge lies on it; take its middle.
    t = halfCell;
  } else if (v1 <= v2) {
    t = (kIsoValue - v1) / (v2 - v1) * cell;
  } else {
    t = cell - (kIsoValue - v2) / (v1 - v2) * cell;
  }
  const float wa = cell - t;
  Vector3 normal(wa * a.gradient[0] + t * b.gradient[0], wa * a.gradient[1] + t * b.gradient[1],
                 wa * a.gradient[2] + t * b.gradient[2]);
  normal.Normalize();  // a zero gradient gives a zero normal
  crossing.offset = t;
  crossing.normal[0] = normal.x;
  crossing.normal[1] = normal.y;
  crossing.normal[2] = normal.z;
  for (int c = 0; c < 3; ++c) crossing.color[c] = (wa * a.color[c] + t * b.color[c]) * 0.5f;
}

void FieldGrid::ComputeCrossings(int32_t k) {
  const FieldNode* n = nodes[current].get();
  for (int32_t j = 0; j < ny; ++j) {
    for (int32_t i = 0; i < nx; ++i) {
      const int32_t index = NodeIndex(i, j, k);
      if (i < nx - 1) Cross(n[index], n[index + 1], edgesI[index]);
      if (j < ny - 1) Cross(n[index], n[index + nx], edgesJ[index]);
      if (k < nz - 1) Cross(n[index], n[index + layer], edgesK[index]);
    }
  }
}

int32_t FieldGrid::ClassifySlab(int32_t k) {
  const FieldNode* n = nodes[current].get();
  int32_t cornerStep[8];
  for (int b = 0; b < 8; ++b) {
    cornerStep[b] = NodeIndex(kCornerOffsets[b][0], kCornerOffsets[b][1], kCornerOffsets[b][2]);
  }
  uint8_t* cases = cubeCases.get() + static_cast<size_t>(k) * (nx - 1) * (ny - 1);
  int32_t vertices = 0;
  for (int32_t j = 0; j < ny - 1; ++j) {
    for (int32_t i = 0; i < nx - 1; ++i) {
      const int32_t base = NodeIndex(i, j, k);
      int cubeCase = 0;
      for (int b = 0; b < 8; ++b) {
        if (n[base + cornerStep[b]].value >= kIsoValue) cubeCase |= 1 << b;
      }
      *cases++ = static_cast<uint8_t>(cubeCase);
      for (const int8_t* row = kTriangleTable[cubeCase]; *row >= 0; ++row) ++vertices;
    }
  }
  return vertices;
}

void FieldGrid::PolygoniseSlab(int32_t k, BlobVertex* out) const {
  const EdgeCrossing* axisArrays[3] = {edgesI.get(), edgesJ.get(), edgesK.get()};
  const float x0 = halfCell - static_cast<float>(nx) * halfCell;
  const float y0 = halfCell - static_cast<float>(nz) * halfCell;
  const float z0 = halfCell - static_cast<float>(ny) * halfCell;
  const uint8_t* cases = cubeCases.get() + static_cast<size_t>(k) * (nx - 1) * (ny - 1);
  for (int32_t j = 0; j < ny - 1; ++j) {
    for (int32_t i = 0; i < nx - 1; ++i) {
      const int32_t base = NodeIndex(i, j, k);
      const int8_t* row = kTriangleTable[*cases++];
      if (row[0] < 0) continue;
      // (X, Y, Z) = (i, k, j) in world units: j is depth, k is up.
      const float origin[3] = {x0 + static_cast<float>(i) * cell, y0 + static_cast<float>(k) * cell,
                               z0 + static_cast<float>(j) * cell};
      for (int e = 0; row[e] >= 0; ++e) {
        const EdgeSite& site = kEdgeSites[row[e]];
        const EdgeCrossing& crossing =
            axisArrays[site.axis][base + NodeIndex(site.di, site.dj, site.dk)];
        // Grid axes i, j, k land on world X, Z, Y.
        float position[3] = {origin[0] + static_cast<float>(site.di) * cell,
                             origin[1] + static_cast<float>(site.dk) * cell,
                             origin[2] + static_cast<float>(site.dj) * cell};
        static constexpr int kWorldAxisOf[3] = {0, 2, 1};
        position[kWorldAxisOf[site.axis]] += crossing.offset;
        BlobVertex& vertex = *out++;
        for (int a = 0; a < 3; ++a) {
          vertex.position[a] = position[a];
          vertex.normal[a] = crossing.normal[a];
          vertex.color[a] = crossing.color[a];
        }
      }
    }
  }
}
