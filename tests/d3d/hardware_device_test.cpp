// The hardware device (OpenGL) against the software device through the whole object model: the
// same calls give the same pictures, read back by Lock; the GPU copies of targets and textures
// follow what is written in memory (texture locks, copies of the shown frame, a released device).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d/fake_display.h"
#include "platform/d3d/device.h"
#include "platform/d3d/hardware_draw.h"
#include "platform/d3d/surface.h"
#include "platform/options.h"

namespace {

// These tests set the OpenGL device against ours wherever OpenGL can be had, llvmpipe included,
// which a run passes over for the software device unless the hardware one is asked for by name.
// The choice is made once, at the first device: asked for before any test runs.
[[maybe_unused]] const bool kHardwareAskedFor = [] {
  platform::GetOptions().device = platform::DeviceChoice::kHardware;
  return true;
}();

using d3d_test::Describe;
using d3d_test::FakeDisplayScope;
using d3d_test::FullScreenRig;
using d3d_test::PixelAt;

constexpr DWORD kSize = 32;

IDirectDrawSurface4* MakeTexture(IDirectDraw4* draw, int width, int height,
                                 const DDPIXELFORMAT& format) {
  DDSURFACEDESC2 d =
      Describe(DDSCAPS_TEXTURE, static_cast<DWORD>(width), static_cast<DWORD>(height));
  d.flags |= DDSD_PIXELFORMAT;
  d.pixelFormat = format;
  IDirectDrawSurface4* surface = nullptr;
  draw->CreateSurface(&d, &surface, nullptr);
  return surface;
}

// Writes texels (16 or 8 bits) through a lock, as the texture loaders do.
template <typename T>
void WriteTexels(IDirectDrawSurface4* surface, const std::vector<T>& texels, int width) {
  DDSURFACEDESC2 d{};
  d.size = sizeof(d);
  ASSERT_EQ(surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  for (size_t i = 0; i < texels.size(); ++i) {
    auto* row = static_cast<uint8_t*>(d.surface) + static_cast<ptrdiff_t>(i / width) * d.pitch;
    std::memcpy(row + (i % width) * sizeof(T), &texels[i], sizeof(T));
  }
  surface->Unlock(nullptr);
}

IDirect3DTexture2* AsTexture(IDirectDrawSurface4* surface) {
  IDirect3DTexture2* texture = nullptr;
  surface->QueryInterface(&texture);
  texture->Release();  // the surface keeps it alive
  return texture;
}

D3DTLVERTEX2 V(float x, float y, float z, D3DCOLOR color, float u, float v, D3DCOLOR specular = 0) {
  return D3DTLVERTEX2{x, y, z, 1.0f, color, specular, u, v, u * 2, v * 3};
}

// Textures every frame below uses: a 5-6-5 picture, a 4-4-4-4 one with an alpha ramp, a P8 one.
struct FrameTextures {
  IDirectDrawSurface4* opaque = nullptr;
  IDirectDrawSurface4* alpha = nullptr;
  IDirectDrawSurface4* indexed = nullptr;
  IDirectDrawPalette* palette = nullptr;

  explicit FrameTextures(IDirectDraw4* draw) {
    opaque =
        MakeTexture(draw, 8, 8, {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0});
    std::vector<uint16_t> texels(64);
    for (int i = 0; i < 64; ++i) texels[i] = static_cast<uint16_t>(i * 1031 + 7);
    WriteTexels(opaque, texels, 8);
    alpha = MakeTexture(
        draw, 4, 4,
        {sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0xF00, 0xF0, 0xF, 0xF000});
    std::vector<uint16_t> ramp(16);
    for (int i = 0; i < 16; ++i) ramp[i] = static_cast<uint16_t>((i << 12) | (0x0F84 - i));
    WriteTexels(alpha, ramp, 4);
    indexed = MakeTexture(
        draw, 4, 4, {sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0});
    WriteTexels(indexed, std::vector<uint8_t>{0, 1, 2, 3, 3, 2, 1, 0, 4, 5, 6, 7, 7, 6, 5, 4}, 4);
    PALETTEENTRY entries[256] = {};
    for (int i = 0; i < 8; ++i) {
      entries[i] = {static_cast<BYTE>(30 * i), static_cast<BYTE>(255 - 30 * i),
                    static_cast<BYTE>(90 + 20 * i), 0};
    }
    draw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr);
    indexed->SetPalette(palette);
  }
  ~FrameTextures() {
    d3d_test::SafeRelease(palette);
    d3d_test::SafeRelease(indexed);
    d3d_test::SafeRelease(alpha);
    d3d_test::SafeRelease(opaque);
  }
};

// A busy frame of the states the demo uses: a clear, Gouraud-shaded linear-filtered wrapping
// texture with the shorter way round, depth, blending with texture alpha, a palettized texture,
// specular and a second stage on the second coordinate pair. No pixel centre samples a point-
// filtered texture exactly on a texel boundary, where float interpolation may fall either way.
void DrawFrame(IDirect3DDevice3* device, IDirect3DViewport3* viewport, FrameTextures& t) {
  D3DRECT all{0, 0, kSize, kSize};
  viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
  device->BeginScene();
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_WRAPU, TRUE);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  device->SetTexture(0, AsTexture(t.opaque));
  D3DTLVERTEX2 wrapped[4] = {
      V(-0.5f, -0.5f, 0.6f, 0xFFFF8040, 0.8f, 0.0f), V(31.5f, -0.5f, 0.6f, 0xFF40FF80, 0.3f, 0.0f),
      V(-0.5f, 31.5f, 0.2f, 0xFF8040FF, 0.8f, 1.0f), V(31.5f, 31.5f, 0.2f, 0xFFFFFFFF, 0.3f, 1.0f)};
  device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX2, wrapped, 4, 0);
  device->SetRenderState(D3DRENDERSTATE_WRAPU, FALSE);

  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetTexture(0, AsTexture(t.alpha));
  D3DTLVERTEX2 fan[4] = {
      V(4.3f, 3.7f, 0.4f, 0xFFFFFFFF, 0, 0), V(27.2f, 6.1f, 0.4f, 0xC0FFFFFF, 1, 0),
      V(25.9f, 28.4f, 0.4f, 0xFFFFFFFF, 1, 1), V(2.1f, 24.6f, 0.4f, 0x80FFFFFF, 0, 1)};
  device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX2, fan, 4, 0);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);

  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
  device->SetTexture(0, AsTexture(t.indexed));
  device->SetTexture(1, AsTexture(t.opaque));
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  WORD indices[6] = {0, 1, 2, 2, 1, 3};
  D3DTLVERTEX2 quad[4] = {V(8.3f, 14.3f, 0.3f, 0xFF808080, 0, 0, 0x00200000),
                          V(30.3f, 14.3f, 0.5f, 0xFF808080, 1, 0, 0x00002000),
                          V(8.3f, 30.3f, 0.3f, 0xFF808080, 0, 1, 0x00000020),
                          V(30.3f, 30.3f, 0.5f, 0xFF808080, 1, 1, 0x00202020)};
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX2, quad, 4, indices, 6, 0);
  device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  device->SetTexture(1, nullptr);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, FALSE);
  device->EndScene();
}

std::vector<uint32_t> Picture(IDirectDrawSurface4* surface) {
  std::vector<uint32_t> pixels;
  for (DWORD y = 0; y < kSize; ++y)
    for (DWORD x = 0; x < kSize; ++x) pixels.push_back(PixelAt(surface, x, y));
  return pixels;
}

// Channels of a 5-6-5 or X8R8G8B8 pixel in 8-bit units.
void Channels(uint32_t p, DWORD bits, int out[3]) {
  if (bits == 16) {
    out[0] = static_cast<int>(p >> 11) * 255 / 31;
    out[1] = static_cast<int>((p >> 5) & 63) * 255 / 63;
    out[2] = static_cast<int>(p & 31) * 255 / 31;
  } else {
    out[0] = static_cast<int>((p >> 16) & 0xFF);
    out[1] = static_cast<int>((p >> 8) & 0xFF);
    out[2] = static_cast<int>(p & 0xFF);
  }
}

int WorstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, DWORD bits) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int ca[3], cb[3];
    Channels(a[i], bits, ca);
    Channels(b[i], bits, cb);
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(ca[k] - cb[k]));
  }
  return worst;
}

platform::d3d::HardwareDraw* OpenGlOf(IDirect3DDevice3* device) {
  return dynamic_cast<platform::d3d::HardwareDraw*>(
      &static_cast<platform::d3d::Device*>(device)->GetBackend());
}

bool DrawsWithOpenGl(IDirect3DDevice3* device) { return OpenGlOf(device) != nullptr; }

TEST(HardwareDevice, ABusyFrameMatchesTheSoftwareDeviceAtBothDepths) {
  // Tolerances: interpolated colours and coordinates may round the other way at a half (one
  // unit); on a 16-bit target that unit may tip a pixel into the next level of a 5-bit channel
  // (8 units, plus the unit).
  for (const auto& [bits, tolerance] : {std::pair<DWORD, int>{32, 2}, {16, 9}}) {
    FakeDisplayScope scope;
    scope.state->modes.push_back({kSize, kSize, bits, 60});
    std::vector<uint32_t> pictures[2];
    for (int hardware = 0; hardware < 2; ++hardware) {
      FullScreenRig rig(kSize, kSize, bits,
                        hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice);
      ASSERT_EQ(rig.result, DD_OK);
      ASSERT_EQ(DrawsWithOpenGl(rig.device), hardware == 1) << "no OpenGL 3.3 context here";
      FrameTextures textures(rig.draw);
      DrawFrame(rig.device, rig.viewport, textures);
      pictures[hardware] = Picture(rig.back);
    }
    EXPECT_LE(WorstDifference(pictures[1], pictures[0], bits), tolerance) << bits << " bits";
    // Not trivially equal: the frame drew something over its clear colour.
    EXPECT_NE(pictures[0][16 * kSize + 16], pictures[0][0]);
  }
}

TEST(HardwareDevice, SixteenBitTargetsTakeTheSameOrderedDither) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({kSize, kSize, 16, 60});
  std::vector<uint32_t> pictures[2];
  for (int hardware = 0; hardware < 2; ++hardware) {
    FullScreenRig rig(kSize, kSize, 16, hardware ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice);
    ASSERT_EQ(rig.result, DD_OK);
    rig.device->BeginScene();
    rig.device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, TRUE);
    rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    rig.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    // A colour between 5-bit levels on every channel: the dither pattern decides each pixel.
    D3DTLVERTEX2 quad[4] = {
        V(-0.5f, -0.5f, 0.5f, 0xFF7B3D85, 0, 0), V(31.5f, -0.5f, 0.5f, 0xFF7B3D85, 0, 0),
        V(-0.5f, 31.5f, 0.5f, 0xFF7B3D85, 0, 0), V(31.5f, 31.5f, 0.5f, 0xFF7B3D85, 0, 0)};
    rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX2, quad, 4, 0);
    rig.device->EndScene();
    pictures[hardware] = Picture(rig.back);
  }
  EXPECT_EQ(pictures[1], pictures[0]);
  EXPECT_NE(std::count(pictures[0].begin(), pictures[0].end(), pictures[0][0]),
            static_cast<long>(pictures[0].size()));  // dithered, not flat
}

TEST(HardwareDevice, MemoryAndGpuCopiesFollowEachOther) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({kSize, kSize, 32, 60});
  FullScreenRig rig(kSize, kSize, 32, IID_IDirect3DHALDevice);
  ASSERT_EQ(rig.result, DD_OK);
  ASSERT_TRUE(DrawsWithOpenGl(rig.device)) << "no OpenGL 3.3 context here";
  gl::Figures& figures = OpenGlOf(rig.device)->Figures();
  IDirectDrawSurface4* texture =
      MakeTexture(rig.draw, 2, 2, {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0});
  WriteTexels(texture, std::vector<uint16_t>(4, 0xF800), 2);  // red
  D3DTLVERTEX2 quad[4] = {
      V(-0.5f, -0.5f, 0.5f, 0xFFFFFFFF, 0, 0), V(31.5f, -0.5f, 0.5f, 0xFFFFFFFF, 1, 0),
      V(-0.5f, 31.5f, 0.5f, 0xFFFFFFFF, 0, 1), V(31.5f, 31.5f, 0.5f, 0xFFFFFFFF, 1, 1)};
  D3DRECT all{0, 0, kSize, kSize};
  auto frame = [&] {
    rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    rig.device->BeginScene();
    rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    rig.device->SetTexture(0, AsTexture(texture));
    rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX2, quad, 4, 0);
    rig.device->EndScene();
  };
  frame();
  EXPECT_EQ(PixelAt(rig.back, 3, 3) & 0xFFFFFF, 0xFF0000u);  // read back by Lock
  // A lock that rewrites the texture is seen by the next draw; an unchanged one is not sent again.
  WriteTexels(texture, std::vector<uint16_t>(4, 0x001F), 2);  // blue
  figures = {};
  frame();
  EXPECT_EQ(PixelAt(rig.back, 3, 3) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(figures.bytesUploaded, 4 * 2 + 6 * 40u) << "the texels and one strip's triangles";
  figures = {};
  frame();
  EXPECT_EQ(figures.bytesUploaded, 6 * 40u) << "a whole clear sends no target pixels";
  // The depth buffer comes back too.
  platform::d3d::Surface* depth = platform::d3d::Surface::From(rig.depth);
  EXPECT_FLOAT_EQ(depth->DepthValues()[5 * depth->DepthPitch() + 5], 0.5f);

  // The frame shown last is what a copy from the front buffer takes; drawing goes on over it.
  rig.primary->Flip(nullptr, DDFLIP_WAIT);
  RECT left{0, 0, kSize / 2, kSize};
  ASSERT_EQ(rig.back->Blt(nullptr, rig.primary, &left, DDBLT_WAIT, nullptr), DD_OK);
  rig.device->BeginScene();
  rig.device->SetTexture(0, nullptr);
  D3DTLVERTEX2 corner[3] = {V(-0.5f, -0.5f, 0.1f, 0xFF00FF00, 0, 0),
                            V(3.5f, -0.5f, 0.1f, 0xFF00FF00, 0, 0),
                            V(-0.5f, 3.5f, 0.1f, 0xFF00FF00, 0, 0)};
  rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX2, corner, 3, 0);
  rig.device->EndScene();
  EXPECT_EQ(PixelAt(rig.back, 0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(PixelAt(rig.back, 20, 20) & 0xFFFFFF, 0x0000FFu);

  // What only the GPU holds is brought home when the device goes.
  rig.device->BeginScene();
  rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX2, corner, 3, 0);
  rig.device->EndScene();
  rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET, 0xFFABCDEF, 1.0f, 0);
  d3d_test::SafeRelease(rig.viewport);
  d3d_test::SafeRelease(rig.device);
  EXPECT_EQ(PixelAt(rig.back, 9, 9) & 0xFFFFFF, 0xABCDEFu);
  texture->Release();
}

// A texture rewritten through a lock between two draws of a frame is sent again to its own GPU
// copy, whatever the draw before bound last (here a second stage's texture).
TEST(HardwareDevice, ATextureRewrittenBetweenDrawsReachesItsOwnCopy) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({kSize, kSize, 32, 60});
  FullScreenRig rig(kSize, kSize, 32, IID_IDirect3DHALDevice);
  ASSERT_EQ(rig.result, DD_OK);
  ASSERT_TRUE(DrawsWithOpenGl(rig.device)) << "no OpenGL 3.3 context here";
  const DDPIXELFORMAT rgb565{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
  IDirectDrawSurface4* changing = MakeTexture(rig.draw, 2, 2, rgb565);
  IDirectDrawSurface4* white = MakeTexture(rig.draw, 2, 2, rgb565);
  IDirectDrawSurface4* other = MakeTexture(rig.draw, 2, 2, rgb565);
  WriteTexels(changing, std::vector<uint16_t>(4, 0xF800), 2);  // red
  WriteTexels(white, std::vector<uint16_t>(4, 0xFFFF), 2);
  WriteTexels(other, std::vector<uint16_t>(4, 0xFFFF), 2);
  D3DTLVERTEX2 quad[4] = {
      V(-0.5f, -0.5f, 0.5f, 0xFFFFFFFF, 0, 0), V(31.5f, -0.5f, 0.5f, 0xFFFFFFFF, 1, 0),
      V(-0.5f, 31.5f, 0.5f, 0xFFFFFFFF, 0, 1), V(31.5f, 31.5f, 0.5f, 0xFFFFFFFF, 1, 1)};
  D3DRECT all{0, 0, kSize, kSize};
  rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  rig.device->BeginScene();
  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  rig.device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
  rig.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  rig.device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  rig.device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
  auto draw = [&](IDirectDrawSurface4* first, IDirectDrawSurface4* second) {
    rig.device->SetTexture(0, AsTexture(first));
    rig.device->SetTexture(1, AsTexture(second));
    rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX2, quad, 4, 0);
  };
  draw(white, other);
  draw(changing, white);
  WriteTexels(changing, std::vector<uint16_t>(4, 0x07E0), 2);  // green
  draw(changing, white);
  rig.device->EndScene();
  EXPECT_EQ(PixelAt(rig.back, 3, 3) & 0xFFFFFF, 0x00FF00u);
  other->Release();
  white->Release();
  changing->Release();
}

}  // namespace
