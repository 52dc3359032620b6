// The set's surfaces: parametric patches, each cut into a grid of triangles and lit through its
// own rectangle ("chart") of the shared lightmap.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "content/scene/vec.h"

namespace content::scene {

struct SurfacePoint {
  Vec3 position;
  Vec3 normal;  // the side the surface is seen from
};

// (s, t) in [0, 1]^2 to a point of the surface.
using SurfaceFunction = std::function<SurfacePoint(double s, double t)>;

struct Chart {
  int x = 0, y = 0, width = 0, height = 0;  // texels, inside the atlas
};

struct Patch {
  SurfaceFunction surface;
  int cellsS = 1;
  int cellsT = 1;
  int material = 0;         // global material index
  double tile = 64.0;       // world units per repeat of the texture
  bool lightmapped = true;  // false: the material is not lightmapped (self-lit)
  Chart chart;              // filled by the atlas packer
};

// A static object of the set: its patches in world space, and the point its node stands at.
struct SetObject {
  std::string name;
  Vec3 origin;
  std::vector<Patch> patches;
  // Faces name global material indices instead of a material-name list of the object's own.
  bool globalMaterials = false;
};

// A grid vertex of a patch, in world space.
Vec3 GridPoint(const Patch& patch, int i, int j);
// Length of the patch along s (at t = 0.5) and along t (at s = 0.5).
double LengthS(const Patch& patch);
double LengthT(const Patch& patch);

// One triangle of a patch, its corners as grid indices, wound so that (v1 - v0) x (v2 - v1)
// points to the side the patch is seen from.
struct GridTriangle {
  int i[3];
  int j[3];
};
std::vector<GridTriangle> PatchTriangles(const Patch& patch);

// Patch makers. Corners of a quad go counter-clockwise as seen from its front.
Patch Quad(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int material, double cellSize, double tile = 64);
// The faces of an axis-aligned box seen from outside; `skipBottom` leaves out the face at min z.
std::vector<Patch> Box(Vec3 min, Vec3 max, int material, double cellSize, double tile = 64,
                       bool skipBottom = true);
// The side of an upright cylinder seen from outside.
Patch Cylinder(Vec3 base, double radius, double height, int material, int sides, double tile = 64);

}  // namespace content::scene
