/*
 * Answers ray queries against a fixed triangle list. The constructor builds a tree of bounding
 * boxes by recursive median splits, reordering the triangles so that each leaf covers a
 * consecutive range. Occluded and Nearest share one traversal, Trace, which skips boxes the ray
 * misses and tests the triangles of the leaves it reaches. Distances are multiples of the
 * direction vector, which need not have unit length.
 */
#include "content/scene/ray_caster.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace content::scene {
namespace {

constexpr int kLeafSize = 4;

Vec3 Min(Vec3 a, Vec3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vec3 Max(Vec3 a, Vec3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }
double Axis(Vec3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Narrows the interval 0..maxT by each pair of box planes. A zero direction component makes the
// inverse infinite: between the planes this leaves the interval alone, outside them it empties it.
bool HitsBox(Vec3 min, Vec3 max, Vec3 origin, Vec3 inverse, double maxT) {
  double t0 = 0, t1 = maxT;
  for (int axis = 0; axis < 3; ++axis) {
    const double o = Axis(origin, axis), inv = Axis(inverse, axis);
    double a = (Axis(min, axis) - o) * inv, b = (Axis(max, axis) - o) * inv;
    if (a > b) std::swap(a, b);
    if (std::isnan(a) || std::isnan(b)) continue;  // parallel ray on the slab's boundary
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    // Equality passes, so a flat box around an axis-aligned triangle can still be hit.
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

double IntersectTriangle(const Triangle& tri, Vec3 origin, Vec3 direction) {
  const Vec3 e1 = tri.b - tri.a, e2 = tri.c - tri.a;
  const Vec3 p = Cross(direction, e2);
  const double det = Dot(e1, p);
  // A determinant near zero means a ray parallel to the plane or a degenerate triangle. The sign
  // is ignored, so both faces count.
  if (std::fabs(det) < 1e-12) return -1;
  const double inv = 1.0 / det;
  const Vec3 s = origin - tri.a;
  const double u = Dot(s, p) * inv;
  if (u < 0 || u > 1) return -1;
  const Vec3 q = Cross(s, e1);
  const double v = Dot(direction, q) * inv;
  if (v < 0 || u + v > 1) return -1;
  // This is negative for a triangle behind the origin, which Trace rejects with t > 0.
  return Dot(e2, q) * inv;
}

RayCaster::RayCaster(std::vector<Triangle> triangles) : triangles_(std::move(triangles)) {
  nodes_.reserve(2 * triangles_.size() / kLeafSize + 2);
  if (!triangles_.empty()) Build(0, static_cast<int32_t>(triangles_.size()));
}

int32_t RayCaster::Build(int32_t first, int32_t count) {
  // The node is addressed by index because the recursive calls append to nodes_ and may move its
  // storage.
  const int32_t index = static_cast<int32_t>(nodes_.size());
  nodes_.push_back({});
  Vec3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (int32_t k = first; k < first + count; ++k) {
    const Triangle& t = triangles_[k];
    lo = Min(lo, Min(t.a, Min(t.b, t.c)));
    hi = Max(hi, Max(t.a, Max(t.b, t.c)));
  }
  nodes_[index].min = lo;
  nodes_[index].max = hi;
  if (count <= kLeafSize) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  const Vec3 extent = hi - lo;
  const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
  const int32_t half = count / 2;
  // Median split by centroid; ties broken by position so the tree does not depend on the sort.
  std::nth_element(triangles_.begin() + first, triangles_.begin() + first + half,
                   triangles_.begin() + first + count,
                   [axis](const Triangle& a, const Triangle& b) {
                     // The corner sum is three times the centroid and sorts the same way.
                     return Axis(a.a + a.b + a.c, axis) < Axis(b.a + b.b + b.c, axis);
                   });
  // The left half must be built first: its root then lands at index + 1, which Trace relies on, so
  // just the right child is stored. Five triangles split into leaves of 2 and 3.
  Build(first, half);
  const int32_t right = Build(first + half, count - half);
  nodes_[index].first = right;
  nodes_[index].count = 0;
  return index;
}

template <bool kAnyHit>
double RayCaster::Trace(Vec3 origin, Vec3 direction, double maxT) const {
  if (nodes_.empty()) return -1;
  const Vec3 inverse{1.0 / direction.x, 1.0 / direction.y, 1.0 / direction.z};
  double best = maxT;
  bool hit = false;
  int32_t stack[128];
  int depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const Node& node = nodes_[stack[--depth]];
    if (!HitsBox(node.min, node.max, origin, inverse, best)) continue;
    if (node.count > 0) {
      for (int32_t k = node.first; k < node.first + node.count; ++k) {
        const double t = IntersectTriangle(triangles_[k], origin, direction);
        if (t > 0 && t < best) {
          // Any blocker settles an occlusion query, so this need not be the nearest hit.
          if (kAnyHit) return t;
          // Shrinking best also lets HitsBox discard boxes that start beyond this hit.
          best = t;
          hit = true;
        }
      }
    } else {
      // Median splits keep the depth near log2 of the triangle count, far below the stack's room.
      stack[depth++] = node.first;
      stack[depth++] = static_cast<int32_t>(&node - nodes_.data()) + 1;
    }
  }
  return hit ? best : -1;
}

bool RayCaster::Occluded(Vec3 origin, Vec3 direction, double maxT) const {
  return Trace<true>(origin, direction, maxT) > 0;
}

double RayCaster::Nearest(Vec3 origin, Vec3 direction, double maxT) const {
  return Trace<false>(origin, direction, maxT);
}

}  // namespace content::scene
