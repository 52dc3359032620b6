// How a primitive's vertices become triangles, and the shortest-way wrap of a triangle's texture
// coordinates: one rule for every device that draws the primitives, so their pictures agree.
#pragma once

#include <cmath>

#include "platform/raster/raster.h"

namespace raster {

// Calls triangle(i, j, k) for every triangle of a list, strip or fan of count vertices, in drawing
// order, i, j, k being positions in the vertex (or index) sequence. The first position is the
// triangle's leading vertex: flat shading takes its colour and the wrap states measure from it.
// A strip's odd triangles turn the other way round: their first two vertices are swapped for the
// winding and rotated so that the triangle's own first vertex still leads.
template <typename TriangleFn>
void ForEachTriangle(Primitive type, int count, TriangleFn&& triangle) {
  switch (type) {
    case Primitive::kTriangleList:
      for (int i = 0; i + 2 < count; i += 3) triangle(i, i + 1, i + 2);
      break;
    case Primitive::kTriangleStrip:
      for (int i = 0; i + 2 < count; ++i) {
        if (i & 1) {
          triangle(i, i + 2, i + 1);
        } else {
          triangle(i, i + 1, i + 2);
        }
      }
      break;
    case Primitive::kTriangleFan:
      for (int i = 1; i + 1 < count; ++i) triangle(0, i, i + 1);
      break;
  }
}

// Shifts the second and third coordinates by whole units so each lies within half a unit of the
// first (the leading vertex's): the interpolation then takes the shorter way round the texture.
inline void WrapCoordinate(float first, float& second, float& third) {
  second -= std::nearbyint(second - first);
  third -= std::nearbyint(third - first);
}

}  // namespace raster
