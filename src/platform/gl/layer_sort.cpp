// The layer sort of shader-blended draws.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/gl/renderer_impl.h"
#include "platform/raster/setup.h"

namespace gl {

// Puts each triangle one layer above the highest layer already found under its pixels. Triangles
// within a layer therefore never share a pixel, and overlapping ones keep their drawing order. If
// B overlaps A and C touches neither, the layers are 0, 1, 0 and scratch is reordered to A, C, B.
void Renderer::Impl::SortIntoLayers(int width, int height) {
  const size_t pixels = static_cast<size_t>(width) * height;
  if (pixelLayers.size() < pixels) pixelLayers.resize(pixels);
  ++layerStamp;  // every pixel's layer of an earlier draw is now unset
  // An entry holds the stamp in its upper half and the layer in its lower: stamp 5, layer 2 is
  // 0x0000000500000002.
  const uint64_t stamp = static_cast<uint64_t>(layerStamp) << 32;
  const size_t triangles = scratch.size() / 3;
  triangleLayer.assign(triangles, -1);
  layers.clear();
  for (size_t i = 0; i < triangles; ++i) {
    const GpuVertex* v = &scratch[3 * i];
    raster::SetupVertex corners[3] = {};
    for (int k = 0; k < 3; ++k) {
      corners[k].x = v[k].x;
      corners[k].y = v[k].y;
    }
    // Twice the signed area. Swapping affects just these copied corners; the vertices in scratch
    // keep their order.
    const double area = (corners[1].x - corners[0].x) * (corners[2].y - corners[0].y) -
                        (corners[2].x - corners[0].x) * (corners[1].y - corners[0].y);
    if (area < 0) std::swap(corners[1], corners[2]);  // set-up takes clockwise order
    raster::TriangleSetup setup;
    // A triangle skipped here or for covering no pixel keeps layer -1 and is left out of the
    // sorted list.
    if (!raster::SetUpTriangle(corners[0], corners[1], corners[2], width, height, setup)) continue;
    int layer = 0;
    Box box{width, height, 0, 0};
    for (int y = setup.yMin; y <= setup.yMax; ++y) {
      int x0, x1;
      if (!raster::RowSpan(setup, y, 0, width, x0, x1)) continue;
      box = {std::min(box.x0, x0), std::min(box.y0, y), std::max(box.x1, x1),
             std::max(box.y1, y + 1)};
      const uint64_t* row = &pixelLayers[static_cast<size_t>(y) * width];
      for (int x = x0; x < x1; ++x) {
        if ((row[x] & ~0xFFFFFFFFull) == stamp) {
          layer = std::max(layer, static_cast<int>(row[x] & 0xFFFFFFFFu) + 1);
        }
      }
    }
    if (box.x0 >= box.x1) continue;  // no pixel centre inside
    // Marking needs a second pass, since the layer is final only after every covered pixel has
    // been looked at.
    for (int y = box.y0; y < box.y1; ++y) {
      int x0, x1;
      if (!raster::RowSpan(setup, y, 0, width, x0, x1)) continue;
      uint64_t* row = &pixelLayers[static_cast<size_t>(y) * width];
      for (int x = x0; x < x1; ++x) row[x] = stamp | static_cast<uint32_t>(layer);
    }
    triangleLayer[i] = layer;
    // The layer is at most one above an existing one, so a single push_back is enough.
    if (static_cast<size_t>(layer) == layers.size()) layers.push_back({0, 0, box});
    Layer& l = layers[static_cast<size_t>(layer)];
    ++l.count;
    l.bounds = {std::min(l.bounds.x0, box.x0), std::min(l.bounds.y0, box.y0),
                std::max(l.bounds.x1, box.x1), std::max(l.bounds.y1, box.y1)};
  }
  // Running sums turn counts into starts, in triangles: counts 2 and 1 give 0 and 2.
  size_t next = 0;
  for (Layer& l : layers) {
    l.first = next;
    next += l.count;
  }
  sorted.resize(3 * next);
  std::vector<size_t> fill(layers.size());
  for (size_t n = 0; n < layers.size(); ++n) fill[n] = layers[n].first;
  for (size_t i = 0; i < triangles; ++i) {
    if (triangleLayer[i] < 0) continue;
    const size_t at = fill[static_cast<size_t>(triangleLayer[i])]++;
    std::copy_n(&scratch[3 * i], 3, &sorted[3 * at]);
  }
  scratch.swap(sorted);
}

}  // namespace gl
