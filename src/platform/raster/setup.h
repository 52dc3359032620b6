// Triangle set-up: snapped edges with the top-left rule, attribute planes, and the exact covered
// span of each row. Set-up is independent of any span routine, so rows (or tiles of rows and
// columns) can be handed to different workers.
#pragma once

#include <cstdint>

namespace raster {

// Interpolated attributes. Everything but z is premultiplied by rhw (kQ) at the vertices, so a
// span recovers the perspective-correct value as plane / q.
enum Attribute : int {
  kQ,
  kZ,
  kDiffuseR,
  kDiffuseG,
  kDiffuseB,
  kDiffuseA,
  kSpecularR,
  kSpecularG,
  kSpecularB,
  kU0,
  kV0,
  kU1,
  kV1,
  kAttributeCount
};

// A vertex ready for set-up: screen position and premultiplied attributes.
struct SetupVertex {
  double x, y;
  float a[kAttributeCount];
};

// Sub-pixel precision of snapped positions.
constexpr int kSubPixelBits = 8;
constexpr int64_t kSubPixelScale = int64_t{1} << kSubPixelBits;

// Positions beyond this many pixels from the target are clipped geometrically first, which keeps
// every edge product within 64 bits.
constexpr double kGuardBand = 1 << 19;

struct Edge {
  int64_t dx, dy;     // b - a, snapped
  int64_t ax, ay;     // a, snapped
  int64_t threshold;  // 0 for top and left edges (a centre on the edge is inside), else 1
};

struct AttributePlane {
  double c, dx, dy;  // value(x, y) = c + dx * x + dy * y
};

struct TriangleSetup {
  Edge edges[3];
  int yMin, yMax;  // rows that may be covered, inclusive, already within the target
  AttributePlane planes[kAttributeCount];
};

// Row values of the planes in the form a span evaluates per pixel: base + step * x.
struct RowAttributes {
  float base[kAttributeCount];
  float step[kAttributeCount];
};

// Sets up a triangle whose vertices lie within the guard band. Returns false when it covers no
// pixel centre of the target (degenerate after snapping, wrong winding, outside). The vertices
// must be in clockwise screen order (y down); height is the target's.
bool SetUpTriangle(const SetupVertex& v0, const SetupVertex& v1, const SetupVertex& v2, int height,
                   TriangleSetup& out);

// The covered columns of row y within [clipX0, clipX1): sets [x0, x1) and returns x0 < x1.
bool RowSpan(const TriangleSetup& t, int y, int clipX0, int clipX1, int& x0, int& x1);

void EvaluateRow(const TriangleSetup& t, int y, RowAttributes& row);

// Clips a convex polygon (up to kMaxClipVertices) to the guard band around a width x height
// target; returns the new vertex count. Attributes are linear in screen space, as premultiplied.
constexpr int kMaxClipVertices = 8;
int ClipToGuardBand(SetupVertex* polygon, int count, int width, int height);

}  // namespace raster
