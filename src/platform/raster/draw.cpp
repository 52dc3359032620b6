#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/raster/primitive.h"
#include "platform/raster/span.h"
#include "platform/raster/workers.h"

namespace raster {
namespace {

struct DrawContext {
  SpanContext span;
  SpanFn routine;
  int width, height;
  Cull cull;
  bool flat;
  bool wrapU, wrapV;
};

bool Finite(const Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool OutsideGuardBand(const SetupVertex& v, int width, int height) {
  return v.x < -kGuardBand || v.x > width + kGuardBand || v.y < -kGuardBand ||
         v.y > height + kGuardBand;
}

void Channels(uint32_t argb, float* out) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF);
  out[1] = static_cast<float>((argb >> 8) & 0xFF);
  out[2] = static_cast<float>(argb & 0xFF);
  out[3] = static_cast<float>(argb >> 24);
}

void DrawRows(const SpanContext& span, SpanFn routine, const TriangleSetup& setup, int yFrom,
              int yTo) {
  if (yFrom <= yTo) routine(span, setup, yFrom, yTo);
}

// Triangles are set up as they come and binned into bands of rows; at Finish each band is drawn
// by one worker, its triangles in the order they came. A pixel's value depends only on its
// triangle and its row, so every thread count writes the same bytes. One thread bins too: a
// band's colour and depth rows stay in the cache while every layer drawn over them is drawn, where
// drawing each triangle at once streams a whole-screen layer through memory per draw.
class DrawQueue {
 public:
  static constexpr int kBandRows = 8;
  static constexpr size_t kMaxTriangles = 16384;  // bounds the memory of one queue

  // Starts a draw; its triangles follow through Add.
  void Begin(const SpanContext& span, SpanFn routine) {
    if (!draws.empty() && draws.back().used == 0) draws.pop_back();
    draws.push_back({span, routine, 0});
  }

  void Add(const TriangleSetup& setup) {
    if (triangles.size() == kMaxTriangles) {
      const Queued last = draws.back();
      Finish();
      draws.push_back({last.span, last.routine, 0});
    }
    const uint32_t index = static_cast<uint32_t>(triangles.size());
    triangles.push_back({setup, static_cast<uint32_t>(draws.size() - 1)});
    ++draws.back().used;
    const size_t lastBand = static_cast<size_t>(setup.yMax / kBandRows);
    if (bands.size() <= lastBand) bands.resize(lastBand + 1);
    for (size_t b = static_cast<size_t>(setup.yMin / kBandRows); b <= lastBand; ++b) {
      bands[b].push_back(index);
    }
  }

  void Finish() {
    if (!triangles.empty()) {
      ParallelFor(static_cast<int>(bands.size()), [this](int band) { DrawBand(band); });
    }
    for (std::vector<uint32_t>& band : bands) band.clear();
    triangles.clear();
    draws.clear();
  }

 private:
  struct Queued {
    SpanContext span;
    SpanFn routine;
    int used;
  };
  struct Triangle {
    TriangleSetup setup;
    uint32_t draw;
  };

  void DrawBand(int band) {
    const int top = band * kBandRows, bottom = top + kBandRows - 1;
    for (uint32_t index : bands[static_cast<size_t>(band)]) {
      const Triangle& t = triangles[index];
      const Queued& d = draws[t.draw];
      DrawRows(d.span, d.routine, t.setup, std::max(t.setup.yMin, top),
               std::min(t.setup.yMax, bottom));
    }
  }

  std::vector<Queued> draws;
  std::vector<Triangle> triangles;
  std::vector<std::vector<uint32_t>> bands;
};

DrawQueue& Queue() {
  static DrawQueue* queue = new DrawQueue;  // outlives every static object that may draw
  return *queue;
}

void Rasterize(const DrawContext& d, const SetupVertex& a, const SetupVertex& b,
               const SetupVertex& c) {
  TriangleSetup setup;
  if (!SetUpTriangle(a, b, c, d.height, setup)) return;
  Queue().Add(setup);
}

void DrawTriangle(const DrawContext& d, const Vertex* a, const Vertex* b, const Vertex* c) {
  if (!Finite(*a) || !Finite(*b) || !Finite(*c)) return;
  const double area = (static_cast<double>(b->x) - a->x) * (static_cast<double>(c->y) - a->y) -
                      (static_cast<double>(c->x) - a->x) * (static_cast<double>(b->y) - a->y);
  if (area == 0.0) return;
  // y points down, so a positive area turns clockwise on screen.
  if (d.cull == Cull::kCounterClockwise && area < 0) return;
  if (d.cull == Cull::kClockwise && area > 0) return;

  const Vertex* in[3] = {a, b, c};
  float u0[3], v0[3];
  for (int i = 0; i < 3; ++i) {
    u0[i] = in[i]->u0;
    v0[i] = in[i]->v0;
  }
  if (d.wrapU) WrapCoordinate(u0[0], u0[1], u0[2]);
  if (d.wrapV) WrapCoordinate(v0[0], v0[1], v0[2]);
  bool usableRhw = true;
  for (const Vertex* v : in) usableRhw = usableRhw && std::isfinite(v->rhw) && v->rhw > 0.0f;

  SetupVertex polygon[kMaxClipVertices];
  bool clip = false;
  for (int i = 0; i < 3; ++i) {
    const Vertex& v = *in[i];
    const Vertex& shade = d.flat ? *a : v;
    SetupVertex& s = polygon[i];
    const float q = usableRhw ? v.rhw : 1.0f;
    s.x = v.x;
    s.y = v.y;
    s.a[kQ] = q;
    s.a[kZ] = std::isfinite(v.z) ? v.z : (v.z < 0.0f ? 0.0f : 1.0f);  // NaN: the far plane
    float diffuse[4], specular[4];
    Channels(shade.diffuse, diffuse);
    Channels(shade.specular, specular);
    for (int k = 0; k < 4; ++k) s.a[kDiffuseR + k] = diffuse[k] * q;
    for (int k = 0; k < 3; ++k) s.a[kSpecularR + k] = specular[k] * q;
    s.a[kU0] = u0[i] * q;
    s.a[kV0] = v0[i] * q;
    s.a[kU1] = v.u1 * q;
    s.a[kV1] = v.v1 * q;
    clip = clip || OutsideGuardBand(s, d.width, d.height);
  }
  if (area < 0) std::swap(polygon[1], polygon[2]);  // set-up takes clockwise order
  if (!clip) {
    Rasterize(d, polygon[0], polygon[1], polygon[2]);
    return;
  }
  const int count = ClipToGuardBand(polygon, 3, d.width, d.height);
  for (int i = 1; i + 1 < count; ++i) Rasterize(d, polygon[0], polygon[i], polygon[i + 1]);
}

}  // namespace

void Finish() { Queue().Finish(); }

void Draw(const DrawSpec& spec, Primitive type, const Vertex* vertices, int vertexCount,
          const uint16_t* indices, int indexCount) {
  if (!vertices || vertexCount <= 0) return;
  const int count = indices ? indexCount : vertexCount;
  if (count < 3) return;
  DrawContext d;
  d.span = spec.context;
  d.routine = SelectSpan(spec.key);
  Queue().Begin(d.span, d.routine);
  d.width = spec.context.target.width;
  d.height = spec.context.target.height;
  d.cull = spec.assembly.cull;
  d.flat = spec.assembly.flat;
  d.wrapU = spec.assembly.wrapU;
  d.wrapV = spec.assembly.wrapV;

  auto vertex = [&](int i) -> const Vertex* {
    const int index = indices ? indices[i] : i;
    return index < vertexCount ? &vertices[index] : nullptr;
  };
  auto triangle = [&](int i, int j, int k) {
    const Vertex* a = vertex(i);
    const Vertex* b = vertex(j);
    const Vertex* c = vertex(k);
    if (a && b && c) DrawTriangle(d, a, b, c);
  };
  ForEachTriangle(type, count, triangle);
}

}  // namespace raster
