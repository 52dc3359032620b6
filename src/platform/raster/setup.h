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
// must be in clockwise screen order (y down); width and height are the target's.
bool SetUpTriangle(const SetupVertex& v0, const SetupVertex& v1, const SetupVertex& v2, int width,
                   int height, TriangleSetup& out);

// The covered columns of row y within [clipX0, clipX1): sets [x0, x1) and returns x0 < x1.
bool RowSpan(const TriangleSetup& t, int y, int clipX0, int clipX1, int& x0, int& x1);

void EvaluateRow(const TriangleSetup& t, int y, RowAttributes& row);

// EvaluateRow in two halves: the steps are the same on every row of a triangle.
void EvaluateSteps(const TriangleSetup& t, RowAttributes& row);
void EvaluateBases(const TriangleSetup& t, int y, RowAttributes& row);

// RowSpan over consecutive rows, from row y down. Each edge's bound is a quotient that changes by
// a fixed amount from one row to the next, so it is stepped with its remainder instead of divided
// again: the same columns as RowSpan's, for two 64-bit divisions per edge at the start.
class RowWalk {
 public:
  RowWalk(const TriangleSetup& t, int y, int clipX0, int clipX1);

  // The current row's covered columns as RowSpan gives them; then moves to the next row.
  bool Next(int& x0, int& x1) {
    int64_t lo = clipX0_, hi = clipX1_ - 1;
    bool covered = true;
    for (Bound& b : bounds_) {
      if (b.side < 0) {
        lo = b.q < -lo ? -b.q : lo;
      } else if (b.side > 0) {
        hi = b.q < hi ? b.q : hi;
      } else {
        covered = covered && b.q >= 0;
      }
      b.q += b.stepQ;
      b.r += b.stepR;
      if (b.r >= b.divisor) {
        b.r -= b.divisor;
        ++b.q;
      }
    }
    if (!covered || lo > hi) return false;
    x0 = static_cast<int>(lo);
    x1 = static_cast<int>(hi + 1);
    return true;
  }

 private:
  // q = floor((E - threshold) / divisor) with remainder r in [0, divisor), E being the edge's
  // value at column 0 of the row. A left edge (side < 0) bounds the columns from below by -q, a
  // right edge from above by q; a horizontal edge (divisor 1) covers the row where q >= 0.
  struct Bound {
    int64_t q, r, divisor, stepQ, stepR;
    int side;
  };
  Bound bounds_[3];
  int64_t clipX0_, clipX1_;
};

// Clips a convex polygon (up to kMaxClipVertices) to the guard band around a width x height
// target; returns the new vertex count. Attributes are linear in screen space, as premultiplied.
constexpr int kMaxClipVertices = 8;
int ClipToGuardBand(SetupVertex* polygon, int count, int width, int height);

}  // namespace raster
