// What the draw queue holds besides triangles: clears, drawn in their place among the triangles
// of each band of rows they cover.
#pragma once

#include <cstdint>

#include "platform/raster/raster.h"

namespace raster {

struct ClearRect {
  Target target;
  int x1, y1, x2, y2;  // within the target, x2 and y2 exclusive, not empty
  bool clearColor;
  uint32_t color;
  bool clearDepth;
  float z;
};

// Clears rows [from, to) of the rectangle (surface_ops.cpp).
void ClearRows(const ClearRect& clear, int64_t from, int64_t to);

// Queues the clear behind the draws queued so far when workers draw them (more than one thread);
// false when they are not, and the caller clears at once.
bool QueueClear(const ClearRect& clear);

}  // namespace raster
