/*
 * Makes parametric patches for quads, boxes and cylinder sides, and cuts a patch into triangles.
 * The makers capture their inputs by value in the surface function and choose a cell count per
 * direction; GridPoint and PatchTriangles later evaluate that function at i / cellsS and j /
 * cellsT. Changing the cell counts afterwards therefore alters the sampling, not the underlying
 * shape. LengthS and LengthT ignore the counts and measure along the patch's middle lines.
 */
#include "content/scene/surface.h"

#include <algorithm>
#include <cmath>

namespace content::scene {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Rounds up, so 100 units at a cell size of 40 give 3 cells, and zero length still gives 1.
// Subtracting 1e-9 keeps rounding noise just above a whole number from adding a cell. cellSize
// must not be zero.
int CellsFor(double length, double cellSize) {
  return std::max(1, static_cast<int>(std::ceil(length / cellSize - 1e-9)));
}

}  // namespace

// i runs from 0 to cellsS inclusive and j likewise, so the last index lands exactly on parameter
// 1.
Vec3 GridPoint(const Patch& patch, int i, int j) {
  return patch.surface(static_cast<double>(i) / patch.cellsS, static_cast<double>(j) / patch.cellsT)
      .position;
}

// Sums 32 chords, which is exact up to rounding for a straight line and slightly short for a
// curve: a full circle gives about 6.273 radii instead of 6.283.
double LengthS(const Patch& patch) {
  double length = 0;
  Vec3 last = patch.surface(0, 0.5).position;
  for (int k = 1; k <= 32; ++k) {
    const Vec3 p = patch.surface(k / 32.0, 0.5).position;
    length += Length(p - last);
    last = p;
  }
  return length;
}

double LengthT(const Patch& patch) {
  double length = 0;
  Vec3 last = patch.surface(0.5, 0).position;
  for (int k = 1; k <= 32; ++k) {
    const Vec3 p = patch.surface(0.5, k / 32.0).position;
    length += Length(p - last);
    last = p;
  }
  return length;
}

std::vector<GridTriangle> PatchTriangles(const Patch& patch) {
  std::vector<GridTriangle> triangles;
  triangles.reserve(static_cast<size_t>(patch.cellsS) * patch.cellsT * 2);
  for (int j = 0; j < patch.cellsT; ++j) {
    for (int i = 0; i < patch.cellsS; ++i) {
      // Both triangles share the diagonal from (i, j) to (i + 1, j + 1).
      const GridTriangle pair[2] = {{{i, i + 1, i + 1}, {j, j, j + 1}},
                                    {{i, i + 1, i}, {j, j + 1, j + 1}}};
      for (GridTriangle t : pair) {
        const Vec3 a = GridPoint(patch, t.i[0], t.j[0]);
        const Vec3 b = GridPoint(patch, t.i[1], t.j[1]);
        const Vec3 c = GridPoint(patch, t.i[2], t.j[2]);
        const Vec3 n = Cross(b - a, c - b);
        // The mean of the corner indices gives the triangle's centre in parameter space, so the
        // normal is sampled inside it. In a 1 x 1 grid the first triangle samples (2/3, 1/3).
        const double s = (t.i[0] + t.i[1] + t.i[2]) / (3.0 * patch.cellsS);
        const double u = (t.j[0] + t.j[1] + t.j[2]) / (3.0 * patch.cellsT);
        // Swapping two corners reverses the winding; i and j must be swapped together or the
        // corners would become other grid points. A triangle with no area gives 0 here and is kept
        // as it is.
        if (Dot(n, patch.surface(s, u).normal) < 0) {
          std::swap(t.i[1], t.i[2]);
          std::swap(t.j[1], t.j[2]);
        }
        triangles.push_back(t);
      }
    }
  }
  return triangles;
}

Patch Quad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int material, double cellSize, double tile) {
  Patch patch;
  // One normal, taken at p0, serves the whole quad, so the corners should be coplanar. If p1 or p3
  // coincides with p0 the normal is zero.
  const Vec3 normal = Normalized(Cross(p1 - p0, p3 - p0));
  patch.surface = [=](double s, double t) {
    // The far edge runs from p3 to p2 so that s goes the same way on both edges; (1, 1) is p2 and
    // (0, 1) is p3.
    return SurfacePoint{Lerp(Lerp(p0, p1, s), Lerp(p3, p2, s), t), normal};
  };
  // The longer of two opposite edges decides, so the cells of a tapered quad keep to cellSize on
  // both.
  patch.cellsS = CellsFor(std::max(Length(p1 - p0), Length(p2 - p3)), cellSize);
  patch.cellsT = CellsFor(std::max(Length(p3 - p0), Length(p2 - p1)), cellSize);
  patch.material = material;
  patch.tile = tile;
  return patch;
}

std::vector<Patch> Box(Vec3 a, Vec3 b, int material, double cellSize, double tile,
                       bool skipBottom) {
  // Corners 0 to 3 lie at a.z and 4 to 7 above them at b.z. The faces point outward only if a is
  // the minimum corner: reversing one axis turns them all inward.
  const Vec3 c[8] = {{a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, b.y, a.z}, {a.x, b.y, a.z},
                     {a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}};
  std::vector<Patch> patches;
  patches.push_back(Quad(c[0], c[1], c[5], c[4], material, cellSize, tile));  // -y
  patches.push_back(Quad(c[1], c[2], c[6], c[5], material, cellSize, tile));  // +x
  patches.push_back(Quad(c[2], c[3], c[7], c[6], material, cellSize, tile));  // +y
  patches.push_back(Quad(c[3], c[0], c[4], c[7], material, cellSize, tile));  // -x
  patches.push_back(Quad(c[4], c[5], c[6], c[7], material, cellSize, tile));  // top
  // The bottom lists its corners in the opposite turn to the top, which makes its normal point to
  // -z.
  if (!skipBottom) patches.push_back(Quad(c[3], c[2], c[1], c[0], material, cellSize, tile));
  return patches;
}

Patch Cylinder(Vec3 base, double radius, double height, int material, int sides, double tile) {
  Patch patch;
  patch.surface = [=](double s, double t) {
    // s goes once round, so s = 0 and s = 1 meet at a seam, with separate grid vertices at the
    // same place.
    const double angle = 2 * kPi * s;
    const Vec3 n{std::cos(angle), std::sin(angle), 0};
    return SurfacePoint{base + n * radius + Vec3{0, 0, height * t}, n};
  };
  // Taken without a lower limit, unlike the CellsFor results; it takes at least 3 sides to enclose
  // a volume.
  patch.cellsS = sides;
  patch.cellsT = CellsFor(height, 40.0);
  patch.material = material;
  patch.tile = tile;
  return patch;
}

}  // namespace content::scene
