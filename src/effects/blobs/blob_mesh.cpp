/*
 * Turns mesh triangles into lit screen-space vertices on the CPU and hands them to the device in
 * batches. DrawBlobMesh passes the grid's list to DrawBlobTriangles, which splits each batch into
 * jobs that call ProjectBlobVertex. The caller's vertex array is refilled from its start for each
 * batch, so a batch must be drawn before the next is projected.
 */
#include "effects/blobs/blob_mesh.h"

#include <algorithm>
#include <cmath>

#include "platform/raster/workers.h"
#include "render/renderer.h"

namespace {

// Triangles per worker hand-out when a batch is projected.
constexpr int32_t kTrianglesPerJob = 128;

// Truncates and does not clamp: 0.5 gives 127. Callers keep values within 0..1, or a channel would
// spill into its neighbours.
uint32_t Channel(float value) {
  return static_cast<uint32_t>(static_cast<int32_t>(value * 255.0f));
}

D3DCOLOR Argb(float r, float g, float b) {
  return 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

}  // namespace

D3DTLVERTEX ProjectBlobVertex(const BlobVertex& vertex, const BlobMeshParameters& parameters) {
  const float w = parameters.screenW;
  const float h = parameters.screenH;
  const float z = vertex.position[2] + parameters.camZ;
  const float k = parameters.focal / z;
  const float pw = parameters.pictureW > 0.0f ? parameters.pictureW : w;
  D3DTLVERTEX out;
  // The width enters twice, so the scale grows with its square: 40 * 1 at 640, 80 * 2 at 1280.
  out.sx = k * vertex.position[0] * (pw * 0.5f * 0.125f) * (pw * 0.0015625f) + parameters.offX +
           w * 0.5f;
  out.sy = k * vertex.position[1] * (h * 0.5f * 0.15625f) * (h * parameters.heightScale) +
           parameters.offY + h * 0.5f;
  // Negative z becomes positive depth, with -65536 mapping to 1.
  out.sz = z * (-1.0f / 65536.0f);
  // The perspective divide is already in sx and sy; a constant rhw makes texture coordinates
  // interpolate linearly across the screen.
  out.rhw = 1.0f;

  // The normal is taken as stored, without renormalising.
  const Vector3 n(vertex.normal[0], vertex.normal[1], vertex.normal[2]);
  const Vector3& light = parameters.light;
  const float dot = Vector3::Dot(n, light);
  // Faces turned from the light keep 0.4; full brightness is reached at a dot of 0.6.
  const float diffuse = std::min(std::max(dot, 0.0f) + 0.4f, 1.0f);

  // At -1000 f is 1 and a is 0, leaving only the highlight. At 0, a is 1 and b 0.5, so one channel
  // is full and the others at least half.
  const float f = std::clamp(std::fabs(parameters.flash) * 0.001f, 0.0f, 1.0f);
  const float a = 1.0f - f;
  const float b = a * 0.5f;

  float spec = 0.0f;
  if (dot > 0.0f) {
    Vector3 eye(-out.sx, -out.sy, -out.sz);
    eye.Normalize();
    Vector3 reflected(light.x - 2.0f * dot * n.x, light.y - 2.0f * dot * n.y,
                      light.z - 2.0f * dot * n.z);
    reflected.Normalize();
    const float s = std::clamp(Vector3::Dot(reflected, eye), 0.0f, 1.0f);
    const float s2 = s * s;
    spec = s2 * s2;
  }
  const float c1 = std::min(spec + a, 1.0f);
  const float c2 = std::min(spec + b, 1.0f);

  if (parameters.colourFromVertices) {
    const float* c = vertex.color;
    out.color = Argb(std::clamp(diffuse * c[0], 0.0f, 1.0f), std::clamp(diffuse * c[1], 0.0f, 1.0f),
                     std::clamp(diffuse * c[2], 0.0f, 1.0f));
  } else {
    out.color = Argb(diffuse, diffuse, diffuse);
  }
  out.specular = parameters.tint == FlashTint::kBlue ? Argb(c2, c2, c1) : Argb(c1, c2, c2);
  out.tu = (n.y + n.z) * 0.25f + 0.5f;
  out.tv = (n.z + n.x) * 0.25f + 0.5f;
  return out;
}

void DrawBlobMesh(FieldGrid& grid, const BlobMeshParameters& parameters, D3DTLVERTEX* vertices) {
  DrawBlobTriangles(grid.Triangles(), grid.TriangleCount(), parameters, vertices);
}

void DrawBlobTriangles(const BlobVertex* triangles, int32_t total,
                       const BlobMeshParameters& parameters, D3DTLVERTEX* vertices) {
  IDirect3DDevice3* device = TheRenderer().Device();
  // Whole triangles per batch, within both the array and the per-call limit.
  constexpr int kBatchTriangles = std::min(kBlobVertexCapacity, kMaxVerticesPerDraw) / 3;
  int32_t done = 0;
  do {
    // At most 21845 triangles: a list of 50000 goes out as 21845, 21845 and 6310.
    const int32_t batch = std::min(total - done, static_cast<int32_t>(kBatchTriangles));
    // Each vertex is projected on its own, so the batch is split among the device's workers,
    // beside the drawing queued before: the device copies the vertices when they are drawn.
    raster::ParallelForBeside((batch + kTrianglesPerJob - 1) / kTrianglesPerJob, [&](int job) {
      // The last job may be short: 21845 triangles make 171 jobs, the last with 85. Jobs write
      // separate ranges of vertices.
      const int32_t end = std::min(batch, (job + 1) * kTrianglesPerJob);
      for (int32_t t = job * kTrianglesPerJob; t < end; ++t) {
        const BlobVertex* tri = triangles + static_cast<size_t>(done + t) * 3;
        vertices[t * 3 + 0] = ProjectBlobVertex(tri[0], parameters);
        // Swapping the second and third vertices reverses the winding.
        vertices[t * 3 + 1] = ProjectBlobVertex(tri[2], parameters);
        vertices[t * 3 + 2] = ProjectBlobVertex(tri[1], parameters);
      }
    });
    device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, vertices,
                          static_cast<DWORD>(batch * 3), 0);
    done += batch;
  } while (done < total);
}
