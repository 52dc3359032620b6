/*
 * Checks the indices first and builds a triangle list in scratch only when one is out of range.
 */
#include "platform/d3d/valid_indices.h"

#include <algorithm>

#include "platform/d3d/draw_state.h"
#include "platform/raster/primitive.h"

namespace platform::d3d {

IndicesToDraw ValidIndices(D3DPRIMITIVETYPE type, const uint16_t* indices, int indexCount,
                           int vertexCount, std::vector<uint16_t>& scratch) {
  const auto names = [vertexCount](uint16_t index) { return index < vertexCount; };
  if (std::all_of(indices, indices + indexCount, names)) return {type, indices, indexCount};
  scratch.clear();
  // With 4 vertices, the list 0 1 2, 2 3 4 keeps just its first triangle, as 4 is not below 4.
  raster::ForEachTriangle(PrimitiveOf(type), indexCount, [&](int i, int j, int k) {
    const uint16_t a = indices[i], b = indices[j], c = indices[k];
    if (names(a) && names(b) && names(c)) scratch.insert(scratch.end(), {a, b, c});
  });
  return {D3DPT_TRIANGLELIST, scratch.data(), static_cast<int>(scratch.size())};
}

}  // namespace platform::d3d
