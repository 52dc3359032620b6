// Clipping on the CPU of triangles too far outside the target for GL's own clipping.
#include <cmath>
#include <utility>
#include <vector>

#include "platform/gl/renderer_impl.h"

namespace gl {

namespace {

// A vertex while clipping: screen position, z, and the attributes premultiplied by rhw, all of
// which are linear in screen space.
struct ClipVertex {
  double x, y;
  double a[14];  // z, q, diffuse b g r a, specular b g r a (times q), u0 v0 u1 v1 (times q)
};

ClipVertex ToClip(const GpuVertex& v) {
  ClipVertex c{v.x, v.y, {}};
  c.a[0] = v.z;
  c.a[1] = v.q;
  for (int k = 0; k < 4; ++k) {
    c.a[2 + k] = ((v.diffuse >> (8 * k)) & 0xFF) * static_cast<double>(v.q);
    c.a[6 + k] = ((v.specular >> (8 * k)) & 0xFF) * static_cast<double>(v.q);
  }
  const float uv[4] = {v.u0, v.v0, v.u1, v.v1};
  for (int k = 0; k < 4; ++k) c.a[10 + k] = uv[k] * static_cast<double>(v.q);
  return c;
}

GpuVertex FromClip(const ClipVertex& c) {
  const double q = c.a[1];
  auto byte = [q](double v) {
    const double x = std::nearbyint(v / q);
    return static_cast<uint32_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
  };
  uint32_t diffuse = 0, specular = 0;
  for (int k = 0; k < 4; ++k) {
    diffuse |= byte(c.a[2 + k]) << (8 * k);
    specular |= byte(c.a[6 + k]) << (8 * k);
  }
  return GpuVertex{static_cast<float>(c.x),
                   static_cast<float>(c.y),
                   static_cast<float>(c.a[0]),
                   static_cast<float>(q),
                   diffuse,
                   specular,
                   static_cast<float>(c.a[10] / q),
                   static_cast<float>(c.a[11] / q),
                   static_cast<float>(c.a[12] / q),
                   static_cast<float>(c.a[13] / q)};
}

}  // namespace

void ClipAndAppend(const GpuVertex* triangle, int width, int height, std::vector<GpuVertex>& out) {
  std::vector<ClipVertex> polygon = {ToClip(triangle[0]), ToClip(triangle[1]), ToClip(triangle[2])};
  const double limits[4][3] = {{0, -kGuardBand, -1},
                               {0, width + kGuardBand, 1},
                               {1, -kGuardBand, -1},
                               {1, height + kGuardBand, 1}};
  for (const auto& plane : limits) {
    const bool yAxis = plane[0] != 0;
    auto dist = [&](const ClipVertex& v) { return plane[2] * ((yAxis ? v.y : v.x) - plane[1]); };
    std::vector<ClipVertex> next;
    for (size_t i = 0; i < polygon.size(); ++i) {
      const ClipVertex& a = polygon[i];
      const ClipVertex& b = polygon[(i + 1) % polygon.size()];
      const double da = dist(a), db = dist(b);
      if (da <= 0) next.push_back(a);
      if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
        const double t = da / (da - db);
        ClipVertex v;
        v.x = yAxis ? a.x + (b.x - a.x) * t : plane[1];
        v.y = yAxis ? plane[1] : a.y + (b.y - a.y) * t;
        for (int k = 0; k < 14; ++k) v.a[k] = a.a[k] + (b.a[k] - a.a[k]) * t;
        next.push_back(v);
      }
    }
    polygon = std::move(next);
    if (polygon.size() < 3) return;
  }
  for (size_t i = 1; i + 1 < polygon.size(); ++i) {
    out.push_back(FromClip(polygon[0]));
    out.push_back(FromClip(polygon[i]));
    out.push_back(FromClip(polygon[i + 1]));
  }
}

}  // namespace gl
