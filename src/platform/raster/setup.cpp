#include "platform/raster/setup.h"

#include <algorithm>
#include <cmath>

namespace raster {
namespace {

int64_t Snap(double v) { return std::llrint(v * static_cast<double>(kSubPixelScale)); }

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

Edge MakeEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  Edge e{bx - ax, by - ay, ax, ay, 1};
  // Interior lies where dx * (Y - ay) - dy * (X - ax) > 0. A left edge has the interior towards
  // +x (dy < 0); a top edge is horizontal with the interior below it (dx > 0).
  if (e.dy < 0 || (e.dy == 0 && e.dx > 0)) e.threshold = 0;
  return e;
}

}  // namespace

bool SetUpTriangle(const SetupVertex& v0, const SetupVertex& v1, const SetupVertex& v2, int width,
                   int height, TriangleSetup& out) {
  const int64_t x0 = Snap(v0.x), y0 = Snap(v0.y);
  const int64_t x1 = Snap(v1.x), y1 = Snap(v1.y);
  const int64_t x2 = Snap(v2.x), y2 = Snap(v2.y);
  const int64_t area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (area <= 0) return false;

  const int64_t yLo = std::min({y0, y1, y2}), yHi = std::max({y0, y1, y2});
  out.yMin = static_cast<int>(std::max<int64_t>(CeilDiv(yLo, kSubPixelScale), 0));
  out.yMax = static_cast<int>(std::min<int64_t>(FloorDiv(yHi, kSubPixelScale), height - 1));
  if (out.yMin > out.yMax) return false;
  // A covered centre lies within the vertices' columns. A triangle beside the target would
  // otherwise be binned and walked row by row for nothing (a scene's geometry runs far past the
  // screen's sides).
  const int64_t xLo = std::min({x0, x1, x2}), xHi = std::max({x0, x1, x2});
  if (FloorDiv(xHi, kSubPixelScale) < 0 || CeilDiv(xLo, kSubPixelScale) > width - 1) return false;

  out.edges[0] = MakeEdge(x0, y0, x1, y1);
  out.edges[1] = MakeEdge(x1, y1, x2, y2);
  out.edges[2] = MakeEdge(x2, y2, x0, y0);

  // Planes through the snapped positions, so values match the coverage exactly.
  const double s = 1.0 / static_cast<double>(kSubPixelScale);
  const double px0 = x0 * s, py0 = y0 * s;
  const double ex1 = (x1 - x0) * s, ey1 = (y1 - y0) * s;
  const double ex2 = (x2 - x0) * s, ey2 = (y2 - y0) * s;
  const double inv = 1.0 / (ex1 * ey2 - ex2 * ey1);
  for (int i = 0; i < kAttributeCount; ++i) {
    const double a0 = v0.a[i];
    const double d1 = v1.a[i] - a0, d2 = v2.a[i] - a0;
    AttributePlane& p = out.planes[i];
    p.dx = (d1 * ey2 - d2 * ey1) * inv;
    p.dy = (d2 * ex1 - d1 * ex2) * inv;
    p.c = a0 - p.dx * px0 - p.dy * py0;
  }
  return true;
}

bool RowSpan(const TriangleSetup& t, int y, int clipX0, int clipX1, int& x0, int& x1) {
  int64_t lo = clipX0, hi = int64_t{clipX1} - 1;
  const int64_t py = int64_t{y} * kSubPixelScale;
  for (const Edge& e : t.edges) {
    // E(x) = c - dy * scale * x must reach the edge's threshold.
    const int64_t c = e.dx * (py - e.ay) + e.dy * e.ax;
    if (e.dy == 0) {
      if (c < e.threshold) return false;
    } else if (e.dy < 0) {
      lo = std::max(lo, CeilDiv(e.threshold - c, -e.dy * kSubPixelScale));
    } else {
      hi = std::min(hi, FloorDiv(c - e.threshold, e.dy * kSubPixelScale));
    }
  }
  if (lo > hi) return false;
  x0 = static_cast<int>(lo);
  x1 = static_cast<int>(hi + 1);
  return true;
}

RowWalk::RowWalk(const TriangleSetup& t, int y, int clipX0, int clipX1)
    : clipX0_(clipX0), clipX1_(clipX1) {
  const int64_t py = int64_t{y} * kSubPixelScale;
  for (int i = 0; i < 3; ++i) {
    const Edge& e = t.edges[i];
    Bound& b = bounds_[i];
    // E(x) = c - dy * scale * x, as in RowSpan; c grows by dx * scale a row.
    const int64_t m = e.dx * (py - e.ay) + e.dy * e.ax - e.threshold;
    const int64_t step = e.dx * kSubPixelScale;
    b.side = e.dy < 0 ? -1 : (e.dy > 0 ? 1 : 0);
    b.divisor = e.dy == 0 ? 1 : (e.dy < 0 ? -e.dy : e.dy) * kSubPixelScale;
    b.q = FloorDiv(m, b.divisor);
    b.r = m - b.q * b.divisor;
    b.stepQ = FloorDiv(step, b.divisor);
    b.stepR = step - b.stepQ * b.divisor;
  }
}

void EvaluateSteps(const TriangleSetup& t, RowAttributes& row) {
  for (int i = 0; i < kAttributeCount; ++i) row.step[i] = static_cast<float>(t.planes[i].dx);
}

void EvaluateBases(const TriangleSetup& t, int y, RowAttributes& row) {
  for (int i = 0; i < kAttributeCount; ++i) {
    row.base[i] = static_cast<float>(t.planes[i].c + t.planes[i].dy * y);
  }
}

void EvaluateRow(const TriangleSetup& t, int y, RowAttributes& row) {
  EvaluateSteps(t, row);
  EvaluateBases(t, y, row);
}

namespace {

// Keeps the part of the polygon where sign * (coord - limit) <= 0 on the given axis.
int ClipAxis(const SetupVertex* in, int count, SetupVertex* out, bool yAxis, double limit,
             double sign) {
  int n = 0;
  auto dist = [&](const SetupVertex& v) { return sign * ((yAxis ? v.y : v.x) - limit); };
  for (int i = 0; i < count; ++i) {
    const SetupVertex& a = in[i];
    const SetupVertex& b = in[(i + 1) % count];
    const double da = dist(a), db = dist(b);
    if (da <= 0) out[n++] = a;
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
      const double t = da / (da - db);
      SetupVertex& v = out[n++];
      v.x = a.x + (b.x - a.x) * t;
      v.y = a.y + (b.y - a.y) * t;
      if (yAxis)
        v.y = limit;
      else
        v.x = limit;
      for (int k = 0; k < kAttributeCount; ++k)
        v.a[k] = static_cast<float>(a.a[k] + (b.a[k] - a.a[k]) * t);
    }
  }
  return n;
}

}  // namespace

int ClipToGuardBand(SetupVertex* polygon, int count, int width, int height) {
  SetupVertex scratch[kMaxClipVertices];
  const double planes[4][3] = {{0, -kGuardBand, -1},
                               {0, width + kGuardBand, 1},
                               {1, -kGuardBand, -1},
                               {1, height + kGuardBand, 1}};
  for (const auto& p : planes) {
    if (count < 3) return 0;
    count = ClipAxis(polygon, count, scratch, p[0] != 0, p[1], p[2]);
    std::copy(scratch, scratch + count, polygon);
  }
  return count >= 3 ? count : 0;
}

}  // namespace raster
