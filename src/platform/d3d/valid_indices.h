// What a backend draws of an indexed primitive: the indices as given when all of them name a
// vertex; otherwise the triangles whose three indices do, as a list, each in the order the
// rasterizer takes it (so windings, flat shading and the wrap states come out the same). A
// triangle with an index past the vertices is dropped, as the device drops it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d/d3d_types.h"

namespace platform::d3d {

struct IndicesToDraw {
  D3DPRIMITIVETYPE type;
  const uint16_t* indices;  // the caller's, or scratch's
  int count;                // 0: nothing to draw
};

IndicesToDraw ValidIndices(D3DPRIMITIVETYPE type, const uint16_t* indices, int indexCount,
                           int vertexCount, std::vector<uint16_t>& scratch);

}  // namespace platform::d3d
