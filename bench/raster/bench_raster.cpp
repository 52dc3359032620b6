// Rasterizer throughput: full-screen quads in the demo's common states, small triangles, the
// fixed cost of a draw call, and of handing a loop of 16 tiny items to 1, 2 and 4 threads (what a
// loop must outweigh to gain from the workers).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/d3d/draw_state.h"
#include "platform/raster/raster.h"
#include "platform/raster/span.h"
#include "platform/raster/workers.h"

namespace {

using platform::d3d::DrawState;
using raster::PixelFormat;
using raster::Vertex;

// A draw as the device makes it: the state resolved, then drawn.
void DrawAsDevice(const raster::Target& target, const DrawState& state, D3DPRIMITIVETYPE type,
                  const Vertex* vertices, int vertexCount, const uint16_t* indices,
                  int indexCount) {
  raster::DrawSpec spec;
  if (!platform::d3d::ResolveDraw(target, state, spec)) return;
  raster::Draw(spec, platform::d3d::PrimitiveOf(type), vertices, vertexCount, indices, indexCount);
  raster::Finish();  // drawn as the device draws it before a present
}

struct Surface {
  std::vector<uint32_t> color;
  std::vector<float> depth;
  raster::Target target;
  Surface(int w, int h)
      : color(static_cast<size_t>(w) * h, 0), depth(static_cast<size_t>(w) * h, 1.0f) {
    target = {reinterpret_cast<uint8_t*>(color.data()),
              w * 4,
              w,
              h,
              PixelFormat::X8R8G8B8,
              depth.data(),
              w};
  }
};

// A 16-bit texture with its 32-bit texels made, as the device makes them for a drawn texture, so
// the SIMD spans can run.
struct TextureData {
  std::vector<uint16_t> texels;
  std::vector<uint32_t> expanded;
  raster::Texture texture;
  TextureData() : texels(256 * 256) {
    for (int i = 0; i < 256 * 256; ++i) texels[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    texture = {reinterpret_cast<const uint8_t*>(texels.data()),
               512,
               256,
               256,
               PixelFormat::R5G6B5,
               nullptr};
    raster::ExpandTexels(texture, expanded);
    texture.texels = expanded.data();
  }
};

// Runs the spans of the given width (1 the scalar reference, 4 or 8 SIMD; a width the processor
// lacks falls back to the widest it has) for the life of a benchmark.
class SpanWidthScope {
 public:
  explicit SpanWidthScope(int width) { raster::SetSpanWidth(width); }
  ~SpanWidthScope() { raster::SetSpanWidth(0); }
};

enum Mode { kGouraud, kTexturedLinear, kModulated, kBlended, kAdditive, kDimmed, kLightmapped };

DrawState StateFor(Mode mode, const raster::Texture* texture) {
  DrawState s = platform::d3d::DefaultDrawState();
  s.renderStates[D3DRENDERSTATE_CULLMODE] = D3DCULL_NONE;
  s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_ALWAYS;
  s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = FALSE;
  if (mode == kGouraud || mode == kDimmed) {
    s.stages[0].values[D3DTSS_COLOROP] = D3DTOP_DISABLE;
    if (mode == kDimmed) {
      // The trail's dimming: one colour over the whole screen, blended with what is there.
      s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
      s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
      s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_SRCALPHA;
    }
    return s;
  }
  s.textures[0] = texture;
  s.stages[0].values[D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
  s.stages[0].values[D3DTSS_MINFILTER] = D3DTFN_LINEAR;
  if (mode == kTexturedLinear) s.stages[0].values[D3DTSS_COLOROP] = D3DTOP_SELECTARG1;
  if (mode == kLightmapped) {
    // The scene's walls: a modulated texture times twice a light map of the second coordinates,
    // both filtered, over a depth buffer tested and written.
    s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    s.stages[0].values[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    s.textures[1] = texture;
    s.stages[1].values[D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
    s.stages[1].values[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    s.stages[1].values[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    s.stages[1].values[D3DTSS_TEXCOORDINDEX] = 1;
    s.stages[1].values[D3DTSS_MAGFILTER] = D3DTFG_LINEAR;
    s.stages[1].values[D3DTSS_MINFILTER] = D3DTFN_LINEAR;
  }
  if (mode == kBlended) {
    s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
    s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_INVSRCALPHA;
  }
  if (mode == kAdditive) {
    // Fire and particles: added in proportion to their alpha over what is nearer, not written
    // into the depth buffer.
    s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    s.renderStates[D3DRENDERSTATE_ZWRITEENABLE] = FALSE;
    s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
    s.renderStates[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_SRCALPHA;
    s.renderStates[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ONE;
  }
  return s;
}

void FullScreen(benchmark::State& state, Mode mode) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const SpanWidthScope width(static_cast<int>(state.range(2)));
  state.SetLabel("width " + std::to_string(raster::SpanWidth()));
  Surface surface(w, h);
  TextureData texture;
  const DrawState s = StateFor(mode, &texture.texture);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  Vertex quad[4] = {{0, 0, 0.5f, 1, 0x80FF0000, 0, 0, 0, 0, 0},
                    {fw, 0, 0.5f, 1, 0x8000FF00, 0, 3, 0, 0.5f, 0},
                    {0, fh, 0.5f, 1, 0x800000FF, 0, 0, 2, 0, 0.5f},
                    {fw, fh, 0.5f, 1, 0x80FFFFFF, 0, 3, 2, 0.5f, 0.5f}};
  if (mode == kDimmed) {
    for (Vertex& v : quad) v.diffuse = 0xC0000000u;
  }
  if (mode == kLightmapped) {
    // Seen at a slant, as walls are: the far side's rhw is half the near side's.
    quad[1].rhw = quad[3].rhw = 0.5f;
  }
  for (auto _ : state) {
    DrawAsDevice(surface.target, s, D3DPT_TRIANGLESTRIP, quad, 4, nullptr, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void SmallTriangles(benchmark::State& state) {
  Surface surface(640, 480);
  TextureData texture;
  DrawState s = StateFor(kModulated, &texture.texture);
  s.renderStates[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
  // Right triangles with legs of about 5.7 pixels: 16 pixels each, spread over the screen.
  std::vector<Vertex> v;
  for (int i = 0; i < 1024; ++i) {
    const float x = static_cast<float>((i * 37) % 600) + 0.3f,
                y = static_cast<float>((i * 53) % 440) + 0.6f;
    v.push_back({x, y, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0});
    v.push_back({x + 5.7f, y, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0, 0, 0});
    v.push_back({x, y + 5.7f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1, 0, 0});
  }
  for (auto _ : state) {
    DrawAsDevice(surface.target, s, D3DPT_TRIANGLELIST, v.data(), static_cast<int>(v.size()),
                 nullptr, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}

void DrawCall(benchmark::State& state) {
  Surface surface(640, 480);
  const DrawState s = StateFor(kGouraud, nullptr);
  const Vertex quad[4] = {{10, 10, 0.5f, 1, ~0u, 0, 0, 0, 0, 0},
                          {12, 10, 0.5f, 1, ~0u, 0, 0, 0, 0, 0},
                          {10, 12, 0.5f, 1, ~0u, 0, 0, 0, 0, 0},
                          {12, 12, 0.5f, 1, ~0u, 0, 0, 0, 0, 0}};
  for (auto _ : state) {
    DrawAsDevice(surface.target, s, D3DPT_TRIANGLESTRIP, quad, 4, nullptr, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// A whole 1920 x 1080 32-bit frame stretched from a centred source rectangle of scale/1000 of
// its size: 980 is the objects' trail zoom, 500 a two times zoom, 1000 a plain copy.
void Stretch(benchmark::State& state) {
  const int w = 1920, h = 1080, scale = static_cast<int>(state.range(0));
  std::vector<uint32_t> from(static_cast<size_t>(w) * h, 0x123456u), to(from.size());
  const int sw = w * scale / 1000, sh = h * scale / 1000;
  const int x1 = (w - sw) / 2, y1 = (h - sh) / 2;
  for (auto _ : state) {
    raster::StretchCopy(reinterpret_cast<uint8_t*>(to.data()), w * 4, 0, 0, w, h,
                        reinterpret_cast<const uint8_t*>(from.data()), w * 4, x1, y1, x1 + sw,
                        y1 + sh, 4);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void HandOff(benchmark::State& state) {
  raster::SetThreadCount(static_cast<int>(state.range(0)));
  std::atomic<int> sum{0};
  for (auto _ : state) {
    raster::ParallelFor(16, [&](int i) { sum.fetch_add(i, std::memory_order_relaxed); });
  }
  benchmark::DoNotOptimize(sum.load());
  raster::SetThreadCount(1);
}

// The same short loop beside a started one that keeps the workers busy for a while (a frame's
// drawing): what an effect's loop pays to run while the last frame is drawn.
void HandOffBeside(benchmark::State& state) {
  raster::SetThreadCount(static_cast<int>(state.range(0)));
  std::atomic<int> sum{0};
  const std::function<void(int)> drawing = [&](int i) {
    for (int k = 0; k < 200; ++k) benchmark::DoNotOptimize(k + i);
  };
  for (auto _ : state) {
    state.PauseTiming();
    raster::StartParallelFor(64, drawing);
    state.ResumeTiming();
    raster::ParallelForBeside(16, [&](int i) { sum.fetch_add(i, std::memory_order_relaxed); });
    state.PauseTiming();
    raster::JoinParallelFor();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum.load());
  raster::SetThreadCount(1);
}

}  // namespace

// Each size with the scalar spans and the 4- and 8-wide ones.
void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "span"});
  for (const int width : {1, 4, 8}) {
    b->Args({640, 480, width});
    b->Args({1920, 1080, width});
  }
}

BENCHMARK_CAPTURE(FullScreen, gouraud, kGouraud)->Apply(Sizes);
BENCHMARK_CAPTURE(FullScreen, textured_bilinear, kTexturedLinear)->Apply(Sizes);
BENCHMARK_CAPTURE(FullScreen, modulated, kModulated)->Apply(Sizes);
BENCHMARK_CAPTURE(FullScreen, alpha_blended, kBlended)->Apply(Sizes);
BENCHMARK_CAPTURE(FullScreen, additive, kAdditive)->Apply(Sizes);
BENCHMARK_CAPTURE(FullScreen, constant_blended, kDimmed)->Apply(Sizes);
BENCHMARK_CAPTURE(FullScreen, two_stage_lightmapped, kLightmapped)->Apply(Sizes);
BENCHMARK(Stretch)->ArgName("scale")->Arg(1000)->Arg(980)->Arg(500);
BENCHMARK(SmallTriangles);
BENCHMARK(DrawCall);
BENCHMARK(HandOff)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(HandOffBeside)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
