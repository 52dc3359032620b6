// Draws a field grid's triangles: each vertex projected by hand, lit by one directional light with
// a reflection highlight and a flash, environment-mapped from its normal.
#pragma once

#include <cstdint>

#include "effects/blobs/field_grid.h"
#include "math/vector3.h"
#include "platform/d3d/d3d_types.h"

// Which channel of the highlight the flash fills completely.
enum class FlashTint { kBlue, kRed };

struct BlobMeshParameters {
  float focal;       // perspective numerator
  float camZ;        // added to every vertex z before the divide
  float offX, offY;  // screen offset in pixels
  Vector3 light;     // unit direction
  float flash;       // -1000 at rest
  FlashTint tint;
  float heightScale;  // the vertical screen factor, per pixel of height
  float screenW, screenH;
  // The width whose horizontal factor x is drawn with; 0 takes screenW. A mesh that keeps its
  // shape in every mode gives the 4:3 width of its height, so a wide mode shows more at the sides.
  float pictureW = 0.0f;
  // The diffuse colour is the vertices' own colour times the light; otherwise grey.
  bool colourFromVertices = false;
};

constexpr int kBlobVertexCapacity = 65536;
// The most vertices one draw call takes, in whole triangles.
constexpr int kMaxVerticesPerDraw = 65535;

// The vertex a mesh vertex becomes on screen.
D3DTLVERTEX ProjectBlobVertex(const BlobVertex& vertex, const BlobMeshParameters& parameters);

// Fills `vertices` (kBlobVertexCapacity records) from the grid's last triangles, first, third and
// second vertex of each, and draws them as triangle lists; a list too long for the array or for one
// call goes out in several calls. An empty list still makes one call with no vertices.
void DrawBlobMesh(FieldGrid& grid, const BlobMeshParameters& parameters, D3DTLVERTEX* vertices);
// The same for `count` triangles of three vertices from `triangles`.
void DrawBlobTriangles(const BlobVertex* triangles, int32_t count,
                       const BlobMeshParameters& parameters, D3DTLVERTEX* vertices);
