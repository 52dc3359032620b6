/*
 * Walks the triangle's edges in order, keeping each corner with clip z >= 0 and adding a blended
 * one where an edge crosses z = 0, so the winding is kept.
 */
#include "effects/scene/front_clip.h"

namespace {

ClipCorner Between(const ClipCorner& a, const ClipCorner& b, float t) {
  auto mix = [t](float p, float q) { return p + (q - p) * t; };
  ClipCorner c;
  c.clip = {mix(a.clip.x, b.clip.x), mix(a.clip.y, b.clip.y), mix(a.clip.z, b.clip.z),
            mix(a.clip.w, b.clip.w)};
  c.clip.z = 0.0f;  // exactly on the plane, never a rounding step behind it
  c.u = mix(a.u, b.u);
  c.v = mix(a.v, b.v);
  c.lightmapU = mix(a.lightmapU, b.lightmapU);
  c.lightmapV = mix(a.lightmapV, b.lightmapV);
  return c;
}

}  // namespace

int ClipToFront(const ClipCorner in[3], ClipCorner out[4]) {
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    const ClipCorner& a = in[k];
    const ClipCorner& b = in[(k + 1) % 3];
    const bool aIn = InFront(a.clip);
    const bool bIn = InFront(b.clip);
    if (aIn) out[count++] = a;
    // The ends lie on different sides, so the divisor cannot be zero: z of 3 and -1 gives t =
    // 0.75.
    if (aIn != bIn) out[count++] = Between(a, b, a.clip.z / (a.clip.z - b.clip.z));
  }
  return count;
}
