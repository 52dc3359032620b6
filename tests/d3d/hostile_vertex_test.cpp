// Vertices of any value, drawn through the device: NaN, infinite and huge positions, depths, rhw
// and texture coordinates over every fetch, filter and address mode. Nothing may be read or
// written outside a surface (the sanitizer builds see every stray access), a triangle with a
// non-finite position is dropped, and a non-finite texture coordinate samples a defined texel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "d3d/fake_display.h"

namespace {

using d3d_test::Describe;
using d3d_test::FakeDisplayScope;
using d3d_test::FullScreenRig;
using d3d_test::PixelAt;
using d3d_test::SafeRelease;

constexpr int kWidth = 24, kHeight = 16;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Three values are not finite. 3e9 and -3e9 lie outside a signed 32-bit integer, 1e30 is far
// beyond any integer type, and 1e-40 is a denormal, below the smallest normal float of about
// 1.2e-38.
const float kHostile[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3e9f, -3e9f, 1e-40f};
constexpr uint32_t kClear = 0x00123456;

enum class Fetch { kNone, k565, k4444, kPalettized };
const char* Name(Fetch f) {
  switch (f) {
    case Fetch::kNone:
      return "none";
    case Fetch::k565:
      return "565";
    case Fetch::k4444:
      return "4444";
    default:
      return "p8";
  }
}

// A 4 x 4 texture whose texels all differ, so any texel read shows in the picture.
struct TestTexture {
  // All three stay null for Fetch::kNone, so HostileRig then sets a null texture on its stages.
  IDirectDrawSurface4* surface = nullptr;
  IDirectDrawPalette* palette = nullptr;
  IDirect3DTexture2* texture = nullptr;

  TestTexture(IDirectDraw4* draw, Fetch fetch) {
    if (fetch == Fetch::kNone) return;
    DDSURFACEDESC2 d = Describe(DDSCAPS_TEXTURE, 4, 4);
    d.flags |= DDSD_PIXELFORMAT;
    if (fetch == Fetch::k565) {
      d.pixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
    } else if (fetch == Fetch::k4444) {
      d.pixelFormat = {
          sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};
    } else {
      d.pixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0};
    }
    if (FAILED(draw->CreateSurface(&d, &surface, nullptr))) return;
    DDSURFACEDESC2 lock{};
    lock.size = sizeof(lock);
    surface->Lock(nullptr, &lock, DDLOCK_WAIT, nullptr);
    for (int y = 0; y < 4; ++y) {
      auto* row = static_cast<uint8_t*>(lock.surface) + static_cast<ptrdiff_t>(y) * lock.pitch;
      for (int x = 0; x < 4; ++x) {
        const int i = y * 4 + x;
        if (fetch == Fetch::kPalettized) {
          row[x] = static_cast<uint8_t>(i + 1);
        } else {
          // The low 12 bits tell the texels apart and the top nibble stays 0xF: i = 0 gives
          // 0xF111, i = 14 gives 0xFFFF, and i = 15 overflows to 0x1F110, cut to 0xF110. In
          // 4-4-4-4 that nibble is full alpha; in 5-6-5 it keeps red at 30 or 31 of 31, far from
          // the red of kClear.
          const uint16_t texel = static_cast<uint16_t>(0x1111 * (i + 1) | 0xF000);
          std::memcpy(row + 2 * x, &texel, 2);
        }
      }
    }
    surface->Unlock(nullptr);
    if (fetch == Fetch::kPalettized) {
      PALETTEENTRY entries[256] = {};
      for (int i = 0; i < 256; ++i) {
        // Texels hold indices 1 to 16, so red runs from 13 to 208 and green from 254 to 239
        // without a repeat. Red first wraps at i = 20 (260 becomes 4), past the indices in use.
        entries[i] = {static_cast<uint8_t>(i * 13), static_cast<uint8_t>(255 - i), 0x40, 1};
      }
      draw->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr);
      surface->SetPalette(palette);
    }
    surface->QueryInterface(&texture);
  }
  // Released in the reverse of the order in which the constructor obtained them.
  ~TestTexture() {
    SafeRelease(texture);
    SafeRelease(palette);
    SafeRelease(surface);
  }
};

// One setup of the device. wrapState (0 or 1) goes to both WRAPU and WRAPV and is separate from
// address, the per-stage addressing mode; bits is the depth of the target.
struct Combination {
  Fetch fetch;
  DWORD filter, address, wrapState, stages, bits;
  std::string Describe() const {
    return std::string(Name(fetch)) + (filter == D3DTFG_LINEAR ? " linear" : " point") +
           (address == D3DTADDRESS_CLAMP ? " clamp" : " wrap") + (wrapState ? " wrapuv" : "") +
           " stages " + std::to_string(stages) + " target " + std::to_string(bits);
  }
};

// The full product: 4 fetches and five two-way choices make 128 combinations, each of which gets
// its own rig in the first test.
std::vector<Combination> AllCombinations() {
  std::vector<Combination> all;
  for (Fetch fetch : {Fetch::kNone, Fetch::k565, Fetch::k4444, Fetch::kPalettized})
    for (DWORD filter : {D3DTFG_POINT, D3DTFG_LINEAR})
      for (DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP})
        for (DWORD wrapState : {0u, 1u})
          for (DWORD stages : {1u, 2u})
            for (DWORD bits : {16u, 32u})
              all.push_back({fetch, filter, address, wrapState, stages, bits});
  return all;
}

// Two triangles covering the target, with both u, v pairs running across the texture.
std::vector<D3DTLVERTEX2> Quad() {
  // Pixel centres lie on whole coordinates in this API, so edges at -0.5 and 23.5 take in columns
  // 0 to 23, and -0.5 and 15.5 take in rows 0 to 15. The order suits a strip: triangles (0, 1, 2)
  // and (1, 2, 3).
  const float l = -0.5f, r = kWidth - 0.5f, t = -0.5f, b = kHeight - 0.5f;
  return {{l, t, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF202020, 0.0f, 0.0f, 0.0f, 0.0f},
          {r, t, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF202020, 1.0f, 0.0f, 1.0f, 0.0f},
          {l, b, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF202020, 0.0f, 1.0f, 0.0f, 1.0f},
          {r, b, 0.5f, 1.0f, 0xFFFFFFFF, 0xFF202020, 1.0f, 1.0f, 1.0f, 1.0f}};
}

// The order must match both kFieldNames and the pointer table in FieldOf, which are indexed by
// these values; kFieldCount bounds the loop over them.
enum Field { kX, kY, kZ, kRhw, kU0, kV0, kU1, kV1, kFieldCount };
const char* const kFieldNames[] = {"x", "y", "z", "rhw", "u0", "v0", "u1", "v1"};
// Returns a reference into the vertex, so assigning to the result changes the vertex itself. There
// is no range check: field must be below kFieldCount.
float& FieldOf(D3DTLVERTEX2& v, int field) {
  float* fields[] = {&v.sx, &v.sy, &v.sz, &v.rhw, &v.tu, &v.tv, &v.tu2, &v.tv2};
  return *fields[field];
}

class HostileRig {
 public:
  // The states are set once here and hold for every later Draw, which changes only the vertices.
  explicit HostileRig(const Combination& c)
      : rig(kWidth, kHeight, c.bits), texture(rig.draw, c.fetch) {
    IDirect3DDevice3* device = rig.device;
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, TRUE);
    // Depth testing stays on but rejects no pixel, so a hostile depth goes through the depth code
    // without hiding the quad behind the cleared 1.0.
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_WRAPU, c.wrapState);
    device->SetRenderState(D3DRENDERSTATE_WRAPV, c.wrapState);
    for (DWORD stage = 0; stage < c.stages; ++stage) {
      device->SetTexture(stage, texture.texture);
      device->SetTextureStageState(stage, D3DTSS_COLOROP,
                                   stage == 0 ? D3DTOP_MODULATE : D3DTOP_MODULATE2X);
      device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      device->SetTextureStageState(stage, D3DTSS_COLORARG2,
                                   stage == 0 ? D3DTA_DIFFUSE : D3DTA_CURRENT);
      // Stage 0 reads tu, tv and stage 1 reads tu2, tv2, so hostile values in u1 and v1 are
      // sampled only when two stages are set up.
      device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage);
      device->SetTextureStageState(stage, D3DTSS_ADDRESS, c.address);
      device->SetTextureStageState(stage, D3DTSS_MAGFILTER, c.filter);
      device->SetTextureStageState(stage, D3DTSS_MINFILTER, c.filter);
    }
  }

  // Clears the target, draws the quad and returns its pixels.
  std::vector<uint32_t> Draw(const std::vector<D3DTLVERTEX2>& quad, HRESULT& result) {
    // Without this, pixels of the previous picture would show wherever a triangle is dropped, and
    // the comparison with the cleared colour would fail.
    Clear();
    rig.device->BeginScene();
    result = rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX2,
                                       const_cast<D3DTLVERTEX2*>(quad.data()), 4, 0);
    rig.device->EndScene();
    std::vector<uint32_t> pixels;
    DDSURFACEDESC2 d{};
    d.size = sizeof(d);
    if (FAILED(rig.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr))) return pixels;
    const int bytes = static_cast<int>(d.pixelFormat.rgbBitCount / 8);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row =
          static_cast<const uint8_t*>(d.surface) + static_cast<ptrdiff_t>(y) * d.pitch;
      for (int x = 0; x < kWidth; ++x) {
        // Zeroed first because a 16-bit target fills only two of the four bytes; the rest must be
        // zero for pixels to compare equal.
        uint32_t value = 0;
        std::memcpy(&value, row + x * bytes, bytes);
        pixels.push_back(value);
      }
    }
    rig.back->Unlock(nullptr);
    return pixels;
  }
  // Clears colour and depth; returns the cleared pixel as the target stores it.
  uint32_t Clear() {
    D3DRECT all{0, 0, kWidth, kHeight};
    rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    // Read back rather than returned as kClear, since a 16-bit target cannot hold that value as
    // written.
    return PixelAt(rig.back, 0, 0);
  }

  // The order of these two matters: texture is built from rig.draw, so rig must be constructed
  // first, and texture is then destroyed before it.
  FullScreenRig rig;
  TestTexture texture;
};

TEST(HostileVertices, NeverReachOutsideASurfaceInAnyFetchFilterOrAddressMode) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({kWidth, kHeight, 16, 60});
  scope.state->modes.push_back({kWidth, kHeight, 32, 60});
  for (const Combination& c : AllCombinations()) {
    SCOPED_TRACE(c.Describe());
    // One rig serves all 128 variants of a combination (8 fields, 8 values, one or every vertex),
    // so a state left behind by one hostile draw can show up in the next.
    HostileRig hostile(c);
    ASSERT_EQ(hostile.rig.result, DD_OK);
    HRESULT result = D3D_OK;
    const std::vector<uint32_t> clean = hostile.Draw(Quad(), result);
    ASSERT_EQ(result, D3D_OK);
    const uint32_t cleared = hostile.Clear();
    for (const uint32_t pixel : clean) ASSERT_NE(pixel, cleared);  // the plain quad covers all
    for (int field = 0; field < kFieldCount; ++field) {
      for (const float value : kHostile) {
        for (const bool everyVertex : {false, true}) {
          // std::to_string prints six decimals, so 1e-40 appears in the trace as 0.000000.
          SCOPED_TRACE(std::string(kFieldNames[field]) + " = " + std::to_string(value) +
                       (everyVertex ? " on every vertex" : " on one vertex"));
          std::vector<D3DTLVERTEX2> quad = Quad();
          for (size_t i = 0; i < quad.size(); ++i) {
            // Vertex 1 belongs to both triangles of the strip, so even the single-vertex case
            // reaches both.
            if (everyVertex || i == 1) FieldOf(quad[i], field) = value;
          }
          const std::vector<uint32_t> first = hostile.Draw(quad, result);
          EXPECT_EQ(result, D3D_OK);
          // A defined value: the same draw gives the same picture again.
          EXPECT_EQ(hostile.Draw(quad, result), first);
          // Only x and y are held to the dropping rule. For z, rhw, texture coordinates and huge
          // but finite positions, the test asks just for success and a repeatable picture.
          const bool position = field == kX || field == kY;
          if (position && !std::isfinite(value)) {
            // Every triangle of the strip holds vertex 1, so nothing is drawn.
            const std::vector<uint32_t> untouched(first.size(), cleared);
            EXPECT_EQ(first, untouched);
          }
        }
      }
    }
  }
}

// Coordinates that are NaN on every vertex sample one fixed texel: the picture is flat.
TEST(HostileVertices, NonFiniteTextureCoordinatesSampleOneDefinedTexel) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({kWidth, kHeight, 32, 60});
  for (const DWORD filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
    for (const DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP}) {
      for (const float value : {kNaN, kInf, -kInf}) {
        // No coordinate wrapping and a single stage, so only tu and tv are sampled and the second
        // pair can keep its plain values.
        HostileRig hostile({Fetch::k565, filter, address, 0, 1, 32});
        ASSERT_EQ(hostile.rig.result, DD_OK);
        std::vector<D3DTLVERTEX2> quad = Quad();
        for (D3DTLVERTEX2& v : quad) v.tu = v.tv = value;
        HRESULT result = D3D_OK;
        const std::vector<uint32_t> pixels = hostile.Draw(quad, result);
        ASSERT_EQ(result, D3D_OK);
        // Diffuse and specular are the same on all four vertices, so any difference between pixels
        // would have to come from the texture coordinates.
        const std::vector<uint32_t> flat(pixels.size(), pixels.front());
        EXPECT_EQ(pixels, flat) << filter << " " << address << " " << value;
        // A flat picture could also mean that nothing was drawn; differing from the cleared pixel
        // rules that out. Clear wipes the target, but pixels is already a copy.
        EXPECT_NE(pixels.front(), hostile.Clear());
      }
    }
  }
}

}  // namespace
