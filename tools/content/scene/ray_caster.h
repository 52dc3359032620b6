// Rays against a fixed set of triangles, through a bounding-volume hierarchy.
#pragma once

#include <cstdint>
#include <vector>

#include "content/scene/vec.h"

namespace content::scene {

struct Triangle {
  Vec3 a, b, c;
};

class RayCaster {
 public:
  explicit RayCaster(std::vector<Triangle> triangles);

  // True when the segment from `origin` along `direction` (any length) meets a triangle with
  // 0 < t < maxT, t in units of `direction`.
  bool Occluded(Vec3 origin, Vec3 direction, double maxT) const;
  // The nearest hit in 0 < t < maxT, or a negative value.
  double Nearest(Vec3 origin, Vec3 direction, double maxT) const;

  size_t TriangleCount() const { return triangles_.size(); }

 private:
  struct Node {
    Vec3 min, max;
    int32_t first = 0;  // leaf: first triangle; inner: the right child (the left follows)
    int32_t count = 0;  // leaf: triangle count; inner: 0
  };
  int32_t Build(int32_t first, int32_t count);
  template <bool kAnyHit>
  double Trace(Vec3 origin, Vec3 direction, double maxT) const;

  std::vector<Triangle> triangles_;
  std::vector<Node> nodes_;
};

// Möller–Trumbore: t along direction, or a negative value when the ray misses.
double IntersectTriangle(const Triangle& triangle, Vec3 origin, Vec3 direction);

}  // namespace content::scene
