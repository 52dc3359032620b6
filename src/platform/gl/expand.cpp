// A primitive as the list of triangles the GPU draws, treated as the software device's set-up
// treats it.
#include <cmath>

#include "platform/gl/renderer_impl.h"
#include "platform/raster/primitive.h"
#include "platform/raster/setup.h"

namespace gl {

namespace {

// Only the position can drop a triangle here; an unusable rhw is replaced in Expand instead.
bool Finite(const raster::Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

// Leaves its result in scratch, three vertices per triangle, replacing what an earlier call put
// there.
void Renderer::Impl::Expand(const raster::Assembly& assembly, int width, int height,
                            raster::Primitive type, const raster::Vertex* v, int vertexCount,
                            const uint16_t* indices, int indexCount) {
  scratch.clear();
  const raster::Cull cull = assembly.cull;
  const bool flat = assembly.flat;
  const bool wrapU = assembly.wrapU;
  const bool wrapV = assembly.wrapV;
  auto vertex = [&](int i) -> const raster::Vertex* {
    const int index = indices ? indices[i] : i;
    // An index past the vertices gives null, and the triangle using it is dropped rather than read
    // beyond v.
    return index < vertexCount ? &v[index] : nullptr;
  };
  auto triangle = [&](int i, int j, int k) {
    const raster::Vertex* in[3] = {vertex(i), vertex(j), vertex(k)};
    if (!in[0] || !in[1] || !in[2]) return;
    if (!Finite(*in[0]) || !Finite(*in[1]) || !Finite(*in[2])) return;
    const raster::Vertex &a = *in[0], &b = *in[1], &c = *in[2];
    // Twice the signed area: (0,0), (10,0), (0,10) gives 100, which is clockwise with y pointing
    // down.
    const double area = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                        (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
    if (area == 0.0) return;
    if (cull == raster::Cull::kCounterClockwise && area < 0) return;
    if (cull == raster::Cull::kClockwise && area > 0) return;
    // Copies, so wrapping for this triangle leaves vertices shared with others as they were.
    float u[3] = {a.u0, b.u0, c.u0}, w[3] = {a.v0, b.v0, c.v0};
    if (wrapU) raster::WrapCoordinate(u[0], u[1], u[2]);
    if (wrapV) raster::WrapCoordinate(w[0], w[1], w[2]);
    // One unusable rhw puts 1 in all three corners, so the triangle is interpolated without
    // perspective instead of mixing scales.
    bool usableRhw = true;
    for (const raster::Vertex* p : in) usableRhw = usableRhw && std::isfinite(p->rhw) && p->rhw > 0;
    GpuVertex out[3];
    bool far = false;
    for (int n = 0; n < 3; ++n) {
      const raster::Vertex& p = *in[n];
      const raster::Vertex& shade = flat ? a : p;
      out[n] =
          GpuVertex{p.x,  p.y,  p.z, usableRhw ? p.rhw : 1.0f, shade.diffuse, shade.specular, u[n],
                    w[n], p.u1, p.v1};
      // One corner past the guard band is enough. ClipAndAppend cuts at the same limits and may
      // append nothing, or up to five triangles.
      far = far || p.x < -kGuardBand || p.x > width + kGuardBand || p.y < -kGuardBand ||
            p.y > height + kGuardBand;
    }
    if (far) {
      ClipAndAppend(out, width, height, scratch);
    } else {
      scratch.insert(scratch.end(), out, out + 3);
    }
  };
  raster::ForEachTriangle(type, indices ? indexCount : vertexCount, triangle);
}

}  // namespace gl
