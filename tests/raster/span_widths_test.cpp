// The SIMD span routines (4 and 8 pixels a step) write the same bytes as the scalar ones, for
// every state axis the table specialises on, and never read outside a texture.
#include <sys/mman.h>
#include <unistd.h>

#include <random>

#include "platform/raster/span_shapes.h"
#include "raster/canvas.h"

namespace raster::testing {
namespace {

// One drawing state to compare across widths. Its set-up function changes a plain state, and rhw
// and oneColour shape the random triangles drawn with it. The name goes into the failure trace,
// since the same assertions run for each case.
struct WidthCase {
  const char* name;
  PixelFormat target;
  // A plain function pointer, so the lambdas in the table can fill it only while they capture
  // nothing.
  void (*setUp)(DrawState&);
  float rhw;               // of every vertex; 0: it varies from vertex to vertex
  bool oneColour = false;  // each triangle of one diffuse colour
};

// First stage as texture times diffuse, in colour and in alpha. The alpha arguments are left as
// the plain state has them. Callers that want another operation set it after this call.
void Textured(DrawState& s, DWORD filter, DWORD address) {
  s.stages[0].values[D3DTSS_COLOROP] = D3DTOP_MODULATE;
  s.stages[0].values[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  s.stages[0].values[D3DTSS_COLORARG2] = D3DTA_DIFFUSE;
  s.stages[0].values[D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
  s.stages[0].values[D3DTSS_MAGFILTER] = filter;
  // Direct3D 7 has separate enumerations for magnifying and minifying filters, so the value is
  // translated rather than passed on; a filter other than linear becomes point here. Setting both
  // keeps a triangle on one filter whichever way its texture is scaled.
  s.stages[0].values[D3DTSS_MINFILTER] = filter == D3DTFG_LINEAR ? D3DTFN_LINEAR : D3DTFN_POINT;
  s.stages[0].values[D3DTSS_ADDRESS] = address;
}

// A light map on the second coordinates over the first stage, as the scene's walls have.
void LightMapped(DrawState& s, DWORD filter) {
  // Replaces the alpha product that Textured set, so Textured has to run first; in the other order
  // the first stage's alpha would be modulated again.
  s.stages[0].values[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
  s.stages[1].values[D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
  s.stages[1].values[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
  s.stages[1].values[D3DTSS_COLORARG2] = D3DTA_CURRENT;
  s.stages[1].values[D3DTSS_TEXCOORDINDEX] = 1;
  s.stages[1].values[D3DTSS_MAGFILTER] = filter;
  s.stages[1].values[D3DTSS_MINFILTER] = filter == D3DTFG_LINEAR ? D3DTFN_LINEAR : D3DTFN_POINT;
}

// The blend adds source times its factor to destination times its factor: ONE with ONE sums the
// two, SRCALPHA with INVSRCALPHA mixes them by the source's alpha.
void Blended(DrawState& s, DWORD source, DWORD dest) {
  s.renderStates[D3DRENDERSTATE_ALPHABLENDENABLE] = TRUE;
  s.renderStates[D3DRENDERSTATE_SRCBLEND] = source;
  s.renderStates[D3DRENDERSTATE_DESTBLEND] = dest;
}

// The comparison and the write are separate switches, so a case can test against the depth buffer
// and leave it unchanged. With D3DCMP_ALWAYS each pixel passes, and only the write is left to
// compare.
void DepthOn(DrawState& s, DWORD func, bool write) {
  s.renderStates[D3DRENDERSTATE_ZENABLE] = TRUE;
  s.renderStates[D3DRENDERSTATE_ZFUNC] = func;
  s.renderStates[D3DRENDERSTATE_ZWRITEENABLE] = write ? TRUE : FALSE;
}

// The position in this table decides the noise: the test takes three seeds for each of two texture
// formats, so the first case uses seeds 1 to 6 and the second 7 to 12. A case inserted in the
// middle therefore changes the textures and triangles of those after it.
const WidthCase kCases[] = {
    {"gouraud", PixelFormat::X8R8G8B8, [](DrawState&) {}, 1.0f},
    {"point wrap, rhw the same everywhere", PixelFormat::X8R8G8B8,
     [](DrawState& s) { Textured(s, D3DTFG_POINT, D3DTADDRESS_WRAP); }, 0.37f},
    {"point wrap, depth", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_POINT, D3DTADDRESS_WRAP);
       DepthOn(s, D3DCMP_LESSEQUAL, true);
     },
     0.0f},
    {"linear clamp, specular", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_CLAMP);
       s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
     },
     0.0f},
    {"linear wrap, additive, depth test only", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_WRAP);
       Blended(s, D3DBLEND_ONE, D3DBLEND_ONE);
       DepthOn(s, D3DCMP_LESSEQUAL, false);
     },
     1.0f},
    {"alpha blend, always", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_WRAP);
       Blended(s, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
       DepthOn(s, D3DCMP_ALWAYS, true);
     },
     1.0f},
    {"src colour blend, 5-6-5 dithered", PixelFormat::R5G6B5,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_WRAP);
       Blended(s, D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR);
       s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
     },
     0.0f},
    {"5-6-5 point, depth", PixelFormat::R5G6B5,
     [](DrawState& s) {
       Textured(s, D3DTFG_POINT, D3DTADDRESS_CLAMP);
       DepthOn(s, D3DCMP_LESSEQUAL, true);
     },
     1.0f},
    {"two stages, greater", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_WRAP);
       s.stages[1].values[D3DTSS_COLOROP] = D3DTOP_MODULATE2X;
       s.stages[1].values[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
       s.stages[1].values[D3DTSS_COLORARG2] = D3DTA_CURRENT;
       s.stages[1].values[D3DTSS_TEXCOORDINDEX] = 1;
       s.stages[1].values[D3DTSS_MAGFILTER] = D3DTFG_POINT;
       DepthOn(s, D3DCMP_GREATER, true);
     },
     0.0f},
    // The light-map routines (stage operations, depth comparison and filters fixed), and a
    // second stage that adds, which takes a routine of its own.
    {"light map, linear and linear, less-equal write", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_WRAP);
       LightMapped(s, D3DTFG_LINEAR);
       DepthOn(s, D3DCMP_LESSEQUAL, true);
     },
     0.0f},
    {"light map, diffuse times point, linear clamped, less-equal test, blended, specular",
     PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_POINT, D3DTADDRESS_CLAMP);
       // The same product as Textured gives, with its two arguments exchanged, so the diffuse
       // colour comes first.
       s.stages[0].values[D3DTSS_COLORARG1] = D3DTA_DIFFUSE;
       s.stages[0].values[D3DTSS_COLORARG2] = D3DTA_TEXTURE;
       LightMapped(s, D3DTFG_LINEAR);
       s.stages[1].values[D3DTSS_ALPHAOP] = D3DTOP_MODULATE;
       s.stages[1].values[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
       s.stages[1].values[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
       Blended(s, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
       s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
       DepthOn(s, D3DCMP_LESSEQUAL, false);
     },
     0.0f},
    {"light map, linear and point, 5-6-5 dithered, less-equal write", PixelFormat::R5G6B5,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_WRAP);
       LightMapped(s, D3DTFG_POINT);
       s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
       DepthOn(s, D3DCMP_LESSEQUAL, true);
     },
     1.0f},
    {"second stage added, less-equal write", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_WRAP);
       LightMapped(s, D3DTFG_LINEAR);
       // Overrides the doubled product that LightMapped has just set, so it must follow that call.
       // The filter and the second coordinate pair chosen there stay in force.
       s.stages[1].values[D3DTSS_COLOROP] = D3DTOP_ADD;
       DepthOn(s, D3DCMP_LESSEQUAL, true);
     },
     0.0f},
    {"second stage added, 5-6-5 dithered, specular, its alpha the texture's", PixelFormat::R5G6B5,
     [](DrawState& s) {
       Textured(s, D3DTFG_LINEAR, D3DTADDRESS_CLAMP);
       LightMapped(s, D3DTFG_LINEAR);
       s.stages[1].values[D3DTSS_COLOROP] = D3DTOP_ADD;
       s.stages[1].values[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
       s.stages[1].values[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
       s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
       s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
       DepthOn(s, D3DCMP_LESSEQUAL, true);
     },
     1.0f},
    // Untextured triangles of one colour each: what a full-screen fade or dimming draws.
    {"one colour, dimming, specular, depth always", PixelFormat::X8R8G8B8,
     [](DrawState& s) {
       // With the source's alpha as both factors the result is (source + destination) times alpha:
       // at half alpha, 100 over 60 gives about 80, so a low alpha darkens the picture as a whole.
       Blended(s, D3DBLEND_SRCALPHA, D3DBLEND_SRCALPHA);
       s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = TRUE;
       DepthOn(s, D3DCMP_ALWAYS, true);
     },
     0.37f, true},
    {"one colour, alpha blend, rhw varying", PixelFormat::X8R8G8B8,
     [](DrawState& s) { Blended(s, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); }, 0.0f, true},
    {"one colour, 5-6-5 dithered, unblended", PixelFormat::R5G6B5,
     [](DrawState& s) { s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE; }, 1.0f, true},
};

// Noise in every channel, so that no rounding or weighting fault hides in flat colour.
TestTexture NoiseTexture(bool eight, int width, int height, uint32_t seed) {
  // The generator is local and seeded by the caller, so the same arguments give the same texels in
  // each run and a failure can be repeated.
  std::mt19937 random(seed);
  if (eight) {
    std::vector<uint8_t> indices(static_cast<size_t>(width) * height);
    for (uint8_t& i : indices) i = static_cast<uint8_t>(random());
    // An index can be any byte, so the palette needs all 256 entries. Their top bytes are random
    // too, which gives the blended cases varied alphas.
    std::vector<uint32_t> palette(256);
    for (uint32_t& p : palette) p = random();
    return TestTexture::P8(width, height, indices, palette);
  }
  std::vector<uint16_t> texels(static_cast<size_t>(width) * height);
  for (uint16_t& t : texels) t = static_cast<uint16_t>(random());
  return TestTexture::Sixteen(PixelFormat::A4R4G4B4, width, height, texels);
}

// Overlapping triangles of every size, some reaching past the target, with coordinates that wrap
// several times; odd spans exercise the partial last step of every width.
std::vector<Vertex> Triangles(float fixedRhw, bool oneColour, uint32_t seed) {
  std::mt19937 random(seed);
  // Positions run a little past a 37 by 33 target on each side, so clipping at its edges is met as
  // well. The coordinates cover up to six repeats of a texture.
  std::uniform_real_distribution<float> position(-8.0f, 45.0f), coordinate(-2.5f, 3.5f);
  // The reciprocal depth stays at 0.2 or more: perspective correction divides by the interpolated
  // value, which must not reach zero.
  std::uniform_real_distribution<float> depth(0.0f, 1.0f), rhw(0.2f, 3.0f);
  std::vector<Vertex> v;
  for (int i = 0; i < 3 * 40; ++i) {
    // A braced list is evaluated from left to right, so the random draws happen in a fixed order;
    // function arguments would not promise that. A fixed rhw skips its draw, which shifts the
    // numbers that follow.
    v.push_back({position(random), position(random), depth(random),
                 fixedRhw > 0 ? fixedRhw : rhw(random), static_cast<uint32_t>(random()),
                 static_cast<uint32_t>(random()) & 0x00FFFFFF, coordinate(random),
                 coordinate(random), coordinate(random), coordinate(random)});
    // Vertices 1 and 2 of a triangle copy from the vertex pushed just before, so the first one's
    // colour passes down the chain. For i = 4 the vector holds 5 entries and the source is v[3],
    // the first vertex of the second triangle.
    if (oneColour && i % 3 != 0) {
      // Every other triangle keeps its varying specular colour over the one diffuse colour.
      v.back().diffuse = v[v.size() - 2].diffuse;
      if ((i / 3) % 2 == 0) v.back().specular = v[v.size() - 2].specular;
    }
  }
  return v;
}

// What a draw leaves behind, read back row by row so that the results of two widths line up entry
// by entry.
struct Result {
  std::vector<uint32_t> picture;
  std::vector<float> depth;
};

// Draws the triangles over a patterned picture with the spans of the given width.
Result DrawStateAtWidth(int width, PixelFormat target, const DrawState& state,
                        const std::vector<Vertex>& triangles) {
  // The width is global to the rasterizer, not part of the draw. It is set before the draw and put
  // back to 0, the automatic choice, right after it, so that later draws and tests don't inherit
  // it.
  SetSpanWidth(width);
  Canvas canvas(37, 33, target);
  // The product is unsigned and wraps at 32 bits; the shift then keeps its upper 24 bits as the
  // colour. For x = 1, y = 0, 7 times the multiplier wraps to 1401181143, which gives 0xFF538453.
  // The pattern depends only on the position, so each width starts from the same picture.
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) {
      // Every channel varies, so that blending meets every kind of destination.
      canvas.Set(x, y, 0xFF000000u | ((x * 7 + y * 1031) * 2654435761u >> 8));
    }
  canvas.Draw(state, D3DPT_TRIANGLELIST, triangles);
  SetSpanWidth(0);
  // Checked for the scalar draw as well as the wide ones. A function that returns a value cannot
  // use the ASSERT form, so a failure is recorded here and the results are still returned.
  EXPECT_TRUE(canvas.Untouched());
  Result r{canvas.Picture(), {}};
  for (int y = 0; y < canvas.height(); ++y)
    for (int x = 0; x < canvas.width(); ++x) r.depth.push_back(canvas.Depth(x, y));
  return r;
}

// Builds the state afresh for each draw. It holds pointers to the caller's textures, not copies,
// so a change the caller makes to a texture between two draws takes effect in the second.
Result DrawAtWidth(int width, const WidthCase& c, const TestTexture& t0, const TestTexture& t1,
                   const std::vector<Vertex>& triangles) {
  DrawState state = Plain();
  c.setUp(state);
  state.textures[0] = &t0.texture;
  state.textures[1] = &t1.texture;
  return DrawStateAtWidth(width, c.target, state, triangles);
}

// For each case and texture format the scalar result is drawn once and serves as the reference for
// each wide routine.
TEST(SpanWidths, EveryWidthWritesTheScalarBytes) {
  std::vector<int> widths = {4};
  // Asked before the first draw overrides the width, so the answer is the automatic choice: 8 is
  // tested only where the rasterizer itself would pick it.
  if (SpanWidth() == 8) widths.push_back(8);
  uint32_t seed = 1;
  for (const WidthCase& c : kCases) {
    for (const bool eight : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (eight ? ", P8" : ", 16-bit"));
      TestTexture t0 = NoiseTexture(eight, 16, 8, seed++);
      // The second texture takes the other format and another shape, 4 by 16 against 16 by 8, so
      // fetching from the wrong stage or with the wrong size would show.
      TestTexture t1 = NoiseTexture(!eight, 4, 16, seed++);
      std::vector<uint32_t> texels0, texels1;
      // The expanded texels live in these vectors, and the textures only point at them from the
      // wide draws on. The vectors must outlast those draws and not be resized meanwhile.
      ExpandTexels(t0.texture, texels0);
      ExpandTexels(t1.texture, texels1);
      const std::vector<Vertex> triangles = Triangles(c.rhw, c.oneColour, seed++);
      const Result scalar = DrawAtWidth(1, c, t0, t1, triangles);
      // Set only after the scalar draw, so the reference comes from the texture as it was built,
      // while the wide routines get the expanded texels.
      t0.texture.texels = texels0.data();
      t1.texture.texels = texels1.data();
      for (int width : widths) {
        const Result wide = DrawAtWidth(width, c, t0, t1, triangles);
        EXPECT_EQ(wide.picture, scalar.picture) << "width " << width;
        // Compares bits, not values: a float comparison would accept 0.0 for -0.0 and would reject
        // a NaN against an identical one.
        EXPECT_EQ(std::memcmp(wide.depth.data(), scalar.depth.data(), 4 * wide.depth.size()), 0)
            << "width " << width;
      }
    }
  }
}

// A state that resolves to the shape of a whole-pixel routine; the alphas are the texture's
// (or, untextured, the diffuse one) times the diffuse.
DrawState ShapeState(const PixelShape& shape, const Texture* texture) {
  DrawState s = Plain();
  if (shape.depth == DepthMode::kLessEqualWrite) DepthOn(s, D3DCMP_LESSEQUAL, true);
  if (shape.depth == DepthMode::kLessEqualTest) DepthOn(s, D3DCMP_LESSEQUAL, false);
  if (shape.depth == DepthMode::kAlwaysWrite) DepthOn(s, D3DCMP_ALWAYS, true);
  Textured(s, shape.filter == 1 ? D3DTFG_LINEAR : D3DTFG_POINT, D3DTADDRESS_WRAP);
  // A negative filter means an untextured shape: the stage still names the texture as an argument,
  // but none is bound.
  if (shape.filter >= 0) s.textures[0] = texture;
  DWORD* stage = s.stages[0].values;
  // Textured has already chosen the product, so only the other colour operations need a change.
  // Diffuse alone takes the second argument, which Textured made the diffuse colour.
  if (shape.color == ColorOp::kAdd) stage[D3DTSS_COLOROP] = D3DTOP_ADD;
  if (shape.color == ColorOp::kDiffuse && shape.filter >= 0) {
    stage[D3DTSS_COLOROP] = D3DTOP_SELECTARG2;
  }
  // Indexed by the numeric value of the blend operation, so the rows must stay in the order of
  // that enumeration, and a new operation needs its row at the matching place.
  const DWORD factors[][2] = {{D3DBLEND_ONE, D3DBLEND_ZERO},
                              {D3DBLEND_ONE, D3DBLEND_ONE},
                              {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                              {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                              {D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR},
                              {D3DBLEND_SRCALPHA, D3DBLEND_SRCALPHA}};
  const DWORD* pair = factors[static_cast<int>(shape.blend)];
  // kFactors is the one value that leaves blending off; the test expects the resolved key to say
  // the same. Its row is still looked up above, so its value must lie within the table too.
  if (shape.blend != BlendOp::kFactors) Blended(s, pair[0], pair[1]);
  s.renderStates[D3DRENDERSTATE_SPECULARENABLE] = shape.specular ? TRUE : FALSE;
  s.renderStates[D3DRENDERSTATE_DITHERENABLE] = TRUE;
  return s;
}

// Every routine on whole pixels, on both targets, against the scalar one; the state is checked to
// resolve to the shape, so that the routine under test is the one drawn.
TEST(SpanWidths, EveryWholePixelShapeWritesTheScalarBytes) {
  std::vector<int> widths = {4};
  if (SpanWidth() == 8) widths.push_back(8);
  uint32_t seed = 100;
  for (const PixelShape& shape : kPixelShapes) {
    for (const PixelFormat target : {PixelFormat::X8R8G8B8, PixelFormat::R5G6B5}) {
      SCOPED_TRACE(::testing::Message()
                   << "depth " << static_cast<int>(shape.depth) << ", filter " << shape.filter
                   << ", colour " << static_cast<int>(shape.color) << ", blend "
                   << static_cast<int>(shape.blend) << ", specular " << shape.specular
                   << ", target " << static_cast<int>(target));
      // The texture is 16-bit because the fetch modes expected below are the 16-bit ones; a
      // palettised texture would not match them.
      TestTexture texture = NoiseTexture(false, 16, 8, seed++);
      std::vector<uint32_t> texels;
      ExpandTexels(texture.texture, texels);
      texture.texture.texels = texels.data();
      const DrawState state = ShapeState(shape, &texture.texture);
      // This canvas is never drawn on. It only lends a target of the right format for resolving
      // the state.
      Canvas probe(1, 1, target);
      DrawSpec spec;
      // Must stop the test on failure, as the checks below read the spec that this call fills in.
      ASSERT_TRUE(platform::d3d::ResolveDraw(probe.target(), state, spec));
      // Without these checks a state that resolved to some other routine could still match the
      // scalar bytes, and the shape would pass without having been drawn.
      EXPECT_EQ(spec.key.colorOp, shape.color);
      EXPECT_EQ(spec.key.blendOp, shape.blend);
      EXPECT_EQ(spec.key.blend, shape.blend != BlendOp::kFactors);
      EXPECT_EQ(spec.key.depth, shape.depth);
      EXPECT_EQ(spec.key.tex0, shape.filter < 0    ? TexFetch::kNone
                               : shape.filter == 1 ? TexFetch::kLinear16
                                                   : TexFetch::kPoint16);
      // rhw varying on one target, 1.0 everywhere on the other.
      const float rhw = target == PixelFormat::R5G6B5 ? 1.0f : 0.0f;
      const std::vector<Vertex> triangles = Triangles(rhw, false, seed++);
      const Result scalar = DrawStateAtWidth(1, target, state, triangles);
      for (int width : widths) {
        const Result wide = DrawStateAtWidth(width, target, state, triangles);
        EXPECT_EQ(wide.picture, scalar.picture) << "width " << width;
        EXPECT_EQ(std::memcmp(wide.depth.data(), scalar.depth.data(), 4 * wide.depth.size()), 0)
            << "width " << width;
      }
    }
  }
}

// Texels at the very end of readable memory: a read past the last one faults.
class GuardedTexels {
 public:
  explicit GuardedTexels(const std::vector<uint32_t>& texels) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes = texels.size() * sizeof(uint32_t);
    // Rounds the texels up to whole pages and adds one page as the barrier. 512 texels take 2048
    // bytes, so with 4096-byte pages the mapping is 4096 + 4096 = 8192 bytes.
    size_ = (bytes + page - 1) / page * page + page;
    void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(memory, MAP_FAILED);
    memory_ = static_cast<uint8_t*>(memory);
    // Takes all access from the last page, so that touching it raises a fault at once instead of
    // returning stray data.
    EXPECT_EQ(mprotect(memory_ + size_ - page, page, PROT_NONE), 0);
    // Places the texels so that their end meets the barrier: in the example they start at 8192 -
    // 4096 - 2048 = 2048 and end at 4096. The offset stays a multiple of four, so they are
    // aligned. Only overruns fault; the bytes before the first texel are readable zeros.
    texels_ = reinterpret_cast<uint32_t*>(memory_ + size_ - page - bytes);
    std::copy(texels.begin(), texels.end(), texels_);
  }
  ~GuardedTexels() { munmap(memory_, size_); }
  // The object owns the mapping, and a copy would unmap it a second time.
  GuardedTexels(const GuardedTexels&) = delete;
  GuardedTexels& operator=(const GuardedTexels&) = delete;
  const uint32_t* texels() const { return texels_; }

 private:
  uint8_t* memory_ = nullptr;
  size_t size_ = 0;
  // Points into the mapping and is not freed on its own; it is valid only while the object lives.
  uint32_t* texels_ = nullptr;
};

// A bilinear texture magnified along a row, so that a step's texels lie in a short run of a row
// or two; the wide routines fetch such runs with plain loads instead of gathers.
struct RunCase {
  const char* name;
  float texelsPerPixel;  // along the row
  float rowsPerPixel;    // along the row (down the quad: half a row a pixel)
  float u0, v0;          // at the quad's left edge, in texels
  DWORD address;
};

// An 8-wide step spans seven pixel distances and also needs its starting texel and the right-hand
// neighbour. Six texels in seven pixels thus make 6 + 2 = 8, one load of eight; one texel a pixel
// makes 9, two make 16, and fifteen in seven make 17. The wrap case passes the 64-texel edge at
// pixel 33, since 44.5 + 0.6 * 33 = 64.3.
const RunCase kRunCases[] = {
    {"a quarter of a texel a pixel", 0.25f, 0.0f, 0.3f, 0.2f, D3DTADDRESS_WRAP},
    {"six texels in seven pixels: one load exactly", 6.0f / 7.0f, 0.0f, 0.1f, 1.3f,
     D3DTADDRESS_WRAP},
    {"a texel a pixel: one past one load", 1.0f, 0.0f, 0.25f, 2.6f, D3DTADDRESS_WRAP},
    {"two texels a pixel: two loads exactly", 2.0f, 0.0f, 0.25f, 0.7f, D3DTADDRESS_WRAP},
    {"fifteen texels in seven pixels: one past two loads", 15.0f / 7.0f, 0.0f, 0.1f, 0.4f,
     D3DTADDRESS_WRAP},
    {"three texels a pixel", 3.0f, 0.0f, 0.0f, 3.1f, D3DTADDRESS_WRAP},
    {"rows that change along the row", 0.5f, 0.06f, 0.2f, 0.1f, D3DTADDRESS_WRAP},
    {"rows that change the other way, clamped", 0.4f, -0.05f, 0.2f, 7.0f, D3DTADDRESS_CLAMP},
    {"rows that change in most steps", 0.5f, 0.3f, 0.2f, 0.1f, D3DTADDRESS_WRAP},
    {"across the wrap edge", 0.6f, 0.0f, 44.5f, 0.9f, D3DTADDRESS_WRAP},
    {"past both clamp edges", 1.1f, 0.0f, -3.0f, 0.5f, D3DTADDRESS_CLAMP},
    {"the last row's last texels, clamped", 0.3f, 0.0f, 50.0f, 6.8f, D3DTADDRESS_CLAMP},
    {"the last row's last texels, wrapped to the first", 0.3f, 0.0f, 50.0f, 6.8f, D3DTADDRESS_WRAP},
};

TEST(SpanWidths, RunsOfAMagnifiedTextureWriteTheScalarBytes) {
  std::vector<int> widths = {4};
  if (SpanWidth() == 8) widths.push_back(8);
  constexpr int kTextureWidth = 64, kTextureHeight = 8;
  constexpr float kWide = 67.0f, kHigh = 7.0f;  // odd: every step count and a partial last step
  uint32_t seed = 300;
  for (const RunCase& c : kRunCases) {
    SCOPED_TRACE(c.name);
    TestTexture t = NoiseTexture(false, kTextureWidth, kTextureHeight, seed++);
    std::vector<uint32_t> decoded;
    ExpandTexels(t.texture, decoded);
    // Holds its own copy of the expanded texels and must outlive the wide draws, which read
    // through the pointer it hands out.
    const GuardedTexels guarded(decoded);
    DrawState state = Plain();
    Textured(state, D3DTFG_LINEAR, c.address);
    state.textures[0] = &t.texture;
    // Turns the case's texel units into texture coordinates by dividing by the texture's size. In
    // the first case x = 10 lies at (0.3 + 2.5) / 64. White diffuse leaves the filtered texel
    // unchanged by the product, so an error in the fetch reaches the picture.
    auto at = [&](float x, float y) {
      return V(x, y, 0xFFFFFFFF, (c.u0 + x * c.texelsPerPixel) / kTextureWidth,
               (c.v0 + x * c.rowsPerPixel + y * 0.5f) / kTextureHeight);
    };
    const Vertex a = at(0, 0), b = at(kWide, 0), d = at(0, kHigh), e = at(kWide, kHigh);
    // Two clockwise triangles sharing the edge from b to d. The coordinates are linear in x and y
    // over the whole quad, so both triangles continue the same run of texels.
    const std::vector<Vertex> quad = {a, b, d, b, e, d};
    const Result scalar = DrawStateAtWidth(1, PixelFormat::X8R8G8B8, state, quad);
    // From here on the wide routines read the guarded copy, so a load that runs past the last
    // texel faults even if its surplus values would have been thrown away.
    t.texture.texels = guarded.texels();
    for (int width : widths) {
      EXPECT_EQ(DrawStateAtWidth(width, PixelFormat::X8R8G8B8, state, quad).picture, scalar.picture)
          << "width " << width;
    }
  }
}

TEST(SpanWidths, HostileCoordinatesNeverReadOutsideTheTexture) {
  // The texels sit inside a larger block whose other entries are a colour the texture lacks.
  constexpr uint32_t kOutside = 0xFF00FF00u;
  constexpr int kSize = 4;
  // 144 entries with the 16 texels starting at entry 72, which leaves 72 foreign entries before
  // them and 56 after. A modest overrun either way reads the marker colour instead of unrelated
  // memory.
  std::vector<uint32_t> block(3 * kSize * kSize * 3, kOutside);
  TestTexture t = NoiseTexture(false, kSize, kSize, 7);
  std::vector<uint32_t> decoded;
  ExpandTexels(t.texture, decoded);
  uint32_t* texels = block.data() + block.size() / 2;
  std::copy(decoded.begin(), decoded.end(), texels);
  t.texture.texels = texels;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (const DWORD filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
    for (const DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}) {
      // NaN and the infinities have no integer value, and 3e9 and 1e30 lie beyond the 32-bit
      // signed range, so converting them straight to a texel index would give no usable result.
      for (const float bad : {nan, inf, -inf, 3e9f, -3e9f, 1e30f}) {
        std::vector<uint32_t> pictures[2];
        for (const int width : {1, 0}) {  // the scalar routine, then the widest
          SetSpanWidth(width);
          Canvas canvas(8, 8);
          DrawState state = Plain();
          Textured(state, filter, address);
          state.textures[0] = &t.texture;
          std::vector<Vertex> quad = Quad(-0.5f, -0.5f, 7.5f, 7.5f);
          // Odd vertices get the bad value in u, even ones in v. Any three vertices in a row
          // include both kinds, so each triangle of the list has both coordinates spoiled.
          for (size_t i = 0; i < quad.size(); ++i) (i % 2 ? quad[i].u0 : quad[i].v0) = bad;
          canvas.Draw(state, D3DPT_TRIANGLELIST, quad);
          // Index 0 holds the scalar picture and index 1 the one from the automatic width, which
          // was asked for as 0.
          pictures[width == 0] = canvas.Picture();
        }
        SetSpanWidth(0);
        for (uint32_t p : pictures[1]) EXPECT_NE(p, kOutside & 0xFFFFFF) << bad;
        // Staying inside the texture is not enough: the wide routine must also settle on the same
        // texels as the scalar one for these coordinates.
        EXPECT_EQ(pictures[1], pictures[0]) << bad;
      }
    }
  }
}

}  // namespace
}  // namespace raster::testing
