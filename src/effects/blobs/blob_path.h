// The smooth random paths of the blob effects: closed loops of control points for the uniform
// cubic B-spline.
#pragma once

#include "math/bspline.h"
#include "math/vector3.h"

// count points with each coordinate in -3..3 from the demo's random sequence (x, y, z in turn),
// then the first three again so that every segment has four points. `points` holds count + 3.
void FillRandomPath(Vector3* points, int count);

// The spline point of segment s (points s .. s + 3) at t.
inline Vector3 PathPoint(const Vector3* points, int s, float t) {
  return {CubicBSpline(points[s].x, points[s + 1].x, points[s + 2].x, points[s + 3].x, t),
          CubicBSpline(points[s].y, points[s + 1].y, points[s + 2].y, points[s + 3].y, t),
          CubicBSpline(points[s].z, points[s + 1].z, points[s + 2].z, points[s + 3].z, t)};
}
