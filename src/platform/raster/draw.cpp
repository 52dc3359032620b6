#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "platform/raster/draw_queue.h"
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

// Triangles are set up as they come and binned into bands of rows, with workers clears too; each
// band is drawn by one worker, what it holds in the order it came. A pixel's value depends only on
// its triangle and its row, so every thread count writes the same bytes. One thread bins too: a
// band's colour and depth rows stay in the cache while every layer over them is drawn, where
// drawing each triangle at once streamed a whole-screen layer through memory per draw. Two batches
// take turns: one is drawn by the workers (Submit hands it over and returns) while the next one
// fills; a batch is handed over only once the one before it is done, so each band's work stays in
// order. Finish waits for both.
class DrawQueue {
 public:
  static constexpr int kBandRows = 8;
  static constexpr size_t kMaxTriangles = 16384;  // bounds the memory of one batch

  // Starts a draw; its triangles follow through Add.
  void Begin(const SpanContext& span, SpanFn routine) {
    Batch& b = Filling();
    if (!b.draws.empty() && b.draws.back().used == 0) b.draws.pop_back();
    b.draws.push_back({span, routine, 0});
  }

  void Add(const TriangleSetup& setup) {
    if (Filling().triangles.size() == kMaxTriangles) {
      const Queued last = Filling().draws.back();
      Submit();
      Filling().draws.push_back({last.span, last.routine, 0});
    }
    Batch& b = Filling();
    const uint32_t index = static_cast<uint32_t>(b.triangles.size());
    b.triangles.push_back({setup, static_cast<uint32_t>(b.draws.size() - 1)});
    ++b.draws.back().used;
    b.Bin(index, setup.yMin, setup.yMax);
  }

  void AddClear(const ClearRect& clear) {
    Batch& b = Filling();
    const uint32_t index = static_cast<uint32_t>(b.clears.size());
    b.clears.push_back(clear);
    b.Bin(index | kClearBit, clear.y1, clear.y2 - 1);
  }

  // Hands what is queued to the workers and returns.
  void Submit() {
    if (Filling().Empty()) return;
    Wait();
    drawn = filling;
    filling ^= 1;
    StartParallelFor(static_cast<int>(batches[drawn].bands.size()), drawBand);
    handedOver = true;
  }

  void Finish() {
    Submit();
    Wait();
  }

 private:
  static constexpr uint32_t kClearBit = 0x80000000u;

  struct Queued {
    SpanContext span;
    SpanFn routine;
    int used;
  };
  struct Triangle {
    TriangleSetup setup;
    uint32_t draw;
  };
  struct Batch {
    std::vector<Queued> draws;
    std::vector<Triangle> triangles;
    std::vector<ClearRect> clears;
    std::vector<std::vector<uint32_t>> bands;

    bool Empty() const { return triangles.empty() && clears.empty(); }
    void Bin(uint32_t entry, int yMin, int yMax) {
      const size_t lastBand = static_cast<size_t>(yMax / kBandRows);
      if (bands.size() <= lastBand) bands.resize(lastBand + 1);
      for (size_t band = static_cast<size_t>(yMin / kBandRows); band <= lastBand; ++band) {
        bands[band].push_back(entry);
      }
    }
    void Clear() {
      for (std::vector<uint32_t>& band : bands) band.clear();
      triangles.clear();
      clears.clear();
      draws.clear();
    }
  };

  Batch& Filling() { return batches[filling]; }

  // Waits for the batch the workers draw, which can then be filled again.
  void Wait() {
    if (!handedOver) return;
    JoinParallelFor();
    batches[drawn].Clear();
    handedOver = false;
  }

  void DrawBand(const Batch& b, int band) {
    const int top = band * kBandRows, bottom = top + kBandRows - 1;
    for (uint32_t entry : b.bands[static_cast<size_t>(band)]) {
      if (entry & kClearBit) {
        const ClearRect& c = b.clears[entry & ~kClearBit];
        ClearRows(c, std::max(c.y1, top), std::min(c.y2, bottom + 1));
        continue;
      }
      const Triangle& t = b.triangles[entry];
      const Queued& d = b.draws[t.draw];
      DrawRows(d.span, d.routine, t.setup, std::max(t.setup.yMin, top),
               std::min(t.setup.yMax, bottom));
    }
  }

  Batch batches[2];
  int filling = 0, drawn = 1;
  bool handedOver = false;  // batches[drawn] is with the workers
  const std::function<void(int)> drawBand = [this](int band) { DrawBand(batches[drawn], band); };
};

DrawQueue& Queue() {
  static DrawQueue* queue = new DrawQueue;  // outlives every static object that may draw
  return *queue;
}

void Rasterize(const DrawContext& d, const SetupVertex& a, const SetupVertex& b,
               const SetupVertex& c) {
  TriangleSetup setup;
  if (!SetUpTriangle(a, b, c, d.width, d.height, setup)) return;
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

void Submit() { Queue().Submit(); }

bool QueueClear(const ClearRect& clear) {
  // One thread clears at once, after what is queued (Clear finishes the queue first).
  if (ThreadCount() == 1) return false;
  Queue().AddClear(clear);
  return true;
}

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
