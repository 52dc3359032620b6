// The Direct3D side: depth and texture format lists, device kinds, scenes, the state block,
// clears and the draws handed to the rasterizer.
#include "platform/d3d/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "d3d/fake_display.h"
#include "platform/d3d/device_call_observer.h"
#include "platform/d3d/surface.h"
#include "platform/options.h"
#include "platform/raster/raster.h"

namespace {

using d3d_test::Describe;
using d3d_test::FakeDisplayScope;
using d3d_test::FullScreenRig;
using d3d_test::PixelAt;
using d3d_test::SafeRelease;

HRESULT CollectFormat(DDPIXELFORMAT* format, void* context) {
  static_cast<std::vector<DDPIXELFORMAT>*>(context)->push_back(*format);
  return D3DENUMRET_OK;
}

TEST(Device, DepthFormatsAre24Then16PureDepthForBothKinds) {
  FakeDisplayScope scope;
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  IDirect3D3* d3d = nullptr;
  draw->QueryInterface(&d3d);
  platform::display::SetDisplay(nullptr);  // the built-in list, not the fake's
  platform::GetOptions().headless = true;
  for (const GUID* kind : {&IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice}) {
    std::vector<DDPIXELFORMAT> formats;
    ASSERT_EQ(d3d->EnumZBufferFormats(*kind, CollectFormat, &formats), D3D_OK);
    ASSERT_EQ(formats.size(), 2u);
    EXPECT_EQ(formats[0].flags, DDPF_ZBUFFER);
    EXPECT_EQ(formats[0].rgbBitCount, 24u);
    EXPECT_EQ(formats[1].flags, DDPF_ZBUFFER);
    EXPECT_EQ(formats[1].rgbBitCount, 16u);
  }
  // The unknown kind has to be refused before any callback: CollectFormat would write through the
  // null context.
  EXPECT_EQ(d3d->EnumZBufferFormats(GUID{42}, CollectFormat, nullptr), DDERR_INVALIDPARAMS);
  platform::GetOptions().headless = false;
  d3d->Release();
  draw->Release();
}

TEST(Device, ADisplayMayListStencilFormatsFirst) {
  FakeDisplayScope scope;
  // The display's list takes the place of the built-in one, and its order is kept. The first entry
  // splits 32 bits into 24 of depth (0xFFFFFF) and 8 of stencil (0xFF000000).
  scope.state->depthFormats = std::vector<DDPIXELFORMAT>{
      {sizeof(DDPIXELFORMAT), DDPF_ZBUFFER | DDPF_STENCILBUFFER, 0, 32, 0xFFFFFF, 0xFF000000, 0, 0},
      {sizeof(DDPIXELFORMAT), DDPF_ZBUFFER, 0, 16, 0xFFFF, 0, 0, 0}};
  IDirectDraw4* draw = d3d_test::CreateDirectDraw4();
  IDirect3D3* d3d = nullptr;
  draw->QueryInterface(&d3d);
  std::vector<DDPIXELFORMAT> formats;
  d3d->EnumZBufferFormats(IID_IDirect3DHALDevice, CollectFormat, &formats);
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_NE(formats[0].flags & DDPF_STENCILBUFFER, 0u);
  d3d->Release();
  draw->Release();
}

TEST(Device, HardwareKindNeedsTheDisplaysHardwareSoftwareAlwaysWorks) {
  FakeDisplayScope scope;
  scope.state->hardware = false;
  FullScreenRig rig;  // makes an RGB device
  ASSERT_EQ(rig.result, DD_OK);
  IDirect3DDevice3* device = nullptr;
  EXPECT_EQ(rig.d3d->CreateDevice(IID_IDirect3DHALDevice, rig.back, &device, nullptr),
            D3DERR_NOHARDWARE);
  EXPECT_EQ(device, nullptr);
  scope.state->hardware = true;
  // The same IDirect3D3 now succeeds, so the display is asked at each CreateDevice and the earlier
  // answer is not kept.
  ASSERT_EQ(rig.d3d->CreateDevice(IID_IDirect3DHALDevice, rig.back, &device, nullptr), D3D_OK);
  device->Release();
  // A texture is no render target.
  DDSURFACEDESC2 t = Describe(DDSCAPS_TEXTURE, 4, 4);
  t.flags |= DDSD_PIXELFORMAT;
  t.pixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
  IDirectDrawSurface4* texture = nullptr;
  rig.draw->CreateSurface(&t, &texture, nullptr);
  EXPECT_EQ(rig.d3d->CreateDevice(IID_IDirect3DRGBDevice, texture, &device, nullptr),
            DDERR_INVALIDPARAMS);
  texture->Release();
}

TEST(Device, TextureFormatsInOrderWithExactFlags) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  std::vector<DDPIXELFORMAT> formats;
  ASSERT_EQ(rig.device->EnumTextureFormats(CollectFormat, &formats), D3D_OK);
  ASSERT_EQ(formats.size(), 5u);
  struct Expected {
    DWORD flags, bits, r, g, b, a;
  };
  // In order: 5-5-5 and 5-6-5 without alpha, 1-5-5-5, 4-4-4-4, then the palettized format, whose
  // masks are all zero because its colours live in the palette. A caller that takes the first
  // fitting format depends on this order.
  const Expected expected[] = {
      {DDPF_RGB, 16, 0x7C00, 0x3E0, 0x1F, 0},
      {DDPF_RGB, 16, 0xF800, 0x7E0, 0x1F, 0},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
      {DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0xF00, 0xF0, 0xF, 0xF000},
      {DDPF_RGB | DDPF_PALETTEINDEXED8, 8, 0, 0, 0, 0},
  };
  for (size_t i = 0; i < 5; ++i) {
    const DDPIXELFORMAT& f = formats[i];
    const Expected& e = expected[i];
    EXPECT_EQ(
        std::tie(f.flags, f.rgbBitCount, f.rBitMask, f.gBitMask, f.bBitMask, f.rgbAlphaBitMask),
        std::tie(e.flags, e.bits, e.r, e.g, e.b, e.a))
        << i;
  }
}

TEST(Device, ScenesDoNotNestAndDrawingNeedsAScene) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  D3DTLVERTEX v[3] = {};
  EXPECT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0),
            D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(rig.device->EndScene(), D3DERR_SCENE_NOT_IN_SCENE);
  EXPECT_EQ(rig.device->BeginScene(), D3D_OK);
  EXPECT_EQ(rig.device->BeginScene(), D3DERR_SCENE_IN_SCENE);
  EXPECT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, 0), D3D_OK);
  // Without the specular colour: a layout the device does not take.
  EXPECT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0x144, v, 3, 0),
            D3DERR_INVALIDVERTEXTYPE);
  // This and the other refused draws change one argument of the accepted call above, so each error
  // code points to its own cause. Type 1 is the point list.
  EXPECT_EQ(rig.device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(1), D3DFVF_TLVERTEX, v, 3, 0),
            D3DERR_INVALIDPRIMITIVETYPE);
  EXPECT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, nullptr, 3, 0),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(rig.device->EndScene(), D3D_OK);
}

TEST(Device, RenderStatesRoundTripAndWrapStatesStayInStep) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  IDirect3DDevice3* device = rig.device;
  const std::pair<D3DRENDERSTATETYPE, DWORD> values[] = {
      {D3DRENDERSTATE_ZENABLE, FALSE},
      {D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID},
      {D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT},
      {D3DRENDERSTATE_ZWRITEENABLE, FALSE},
      {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATEALPHA},
      {D3DRENDERSTATE_CULLMODE, D3DCULL_CW},
      {D3DRENDERSTATE_ZFUNC, D3DCMP_GREATER},
      {D3DRENDERSTATE_DITHERENABLE, TRUE},
      {D3DRENDERSTATE_ALPHABLENDENABLE, 7},  // on/off states take any value
      {D3DRENDERSTATE_SPECULARENABLE, FALSE},
  };
  for (const auto& [state, wanted] : values) {
    ASSERT_EQ(device->SetRenderState(state, wanted), D3D_OK) << state;
    DWORD value = 0;
    ASSERT_EQ(device->GetRenderState(state, &value), D3D_OK);
    EXPECT_EQ(value, wanted) << state;
  }
  DWORD value = 0;
  EXPECT_EQ(device->SetRenderState(kRenderStateCount, 1), DDERR_INVALIDPARAMS);
  EXPECT_EQ(device->GetRenderState(kRenderStateCount, &value), DDERR_INVALIDPARAMS);

  // Starts from 99, a value no state here is given, so a GetRenderState that fails without writing
  // cannot pass for a right answer.
  auto get = [&](D3DRENDERSTATETYPE s) {
    DWORD v = 99;
    device->GetRenderState(s, &v);
    return v;
  };
  // WRAPU and WRAPV are views of two bits of WRAP0. From 0, setting V gives V, setting U adds to
  // it, and clearing V leaves U, so each write must touch its own bit only.
  device->SetRenderState(D3DRENDERSTATE_WRAP0, 0);
  device->SetRenderState(D3DRENDERSTATE_WRAPV, TRUE);
  EXPECT_EQ(get(D3DRENDERSTATE_WRAP0), D3DWRAP_V);
  device->SetRenderState(D3DRENDERSTATE_WRAPU, TRUE);
  EXPECT_EQ(get(D3DRENDERSTATE_WRAP0), D3DWRAP_U | D3DWRAP_V);
  device->SetRenderState(D3DRENDERSTATE_WRAPV, FALSE);
  EXPECT_EQ(get(D3DRENDERSTATE_WRAP0), D3DWRAP_U);
  // The other direction: a whole WRAP0 of V must clear the U that was set and raise V.
  device->SetRenderState(D3DRENDERSTATE_WRAP0, D3DWRAP_V);
  EXPECT_EQ(get(D3DRENDERSTATE_WRAPU), static_cast<DWORD>(FALSE));
  EXPECT_EQ(get(D3DRENDERSTATE_WRAPV), static_cast<DWORD>(TRUE));

  // The legacy blend sets stage 0.
  device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_ADD);
  // The legacy state is turned into stage operations: D3DTBLEND_ADD reads back as D3DTOP_ADD in
  // stage 0, while the legacy state still reads back as it was written.
  DWORD op = 0;
  device->GetTextureStageState(0, D3DTSS_COLOROP, &op);
  EXPECT_EQ(op, static_cast<DWORD>(D3DTOP_ADD));
  EXPECT_EQ(get(D3DRENDERSTATE_TEXTUREMAPBLEND), static_cast<DWORD>(D3DTBLEND_ADD));
}

TEST(Device, StageStatesForBothStagesOnly) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> values[] = {
      {D3DTSS_COLOROP, D3DTOP_ADD},      {D3DTSS_COLORARG1, D3DTA_DIFFUSE},
      {D3DTSS_COLORARG2, D3DTA_TEXTURE}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE2X},
      {D3DTSS_ALPHAARG1, D3DTA_CURRENT}, {D3DTSS_ALPHAARG2, D3DTA_TEXTURE},
      {D3DTSS_TEXCOORDINDEX, 1},         {D3DTSS_ADDRESS, D3DTADDRESS_CLAMP},
      {D3DTSS_MINFILTER, D3DTFN_LINEAR}, {D3DTSS_MAGFILTER, D3DTFG_LINEAR},
  };
  for (DWORD stage = 0; stage < 2; ++stage) {
    for (const auto& [state, wanted] : values) {
      ASSERT_EQ(rig.device->SetTextureStageState(stage, state, wanted), D3D_OK);
      DWORD value = 0;
      rig.device->GetTextureStageState(stage, state, &value);
      EXPECT_EQ(value, wanted);
    }
  }
  EXPECT_EQ(rig.device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD), DDERR_INVALIDPARAMS);
  EXPECT_EQ(rig.device->SetTextureStageState(0, kStageStateCount, 0), DDERR_INVALIDPARAMS);
  EXPECT_EQ(rig.device->SetTexture(2, nullptr), DDERR_INVALIDPARAMS);
}

// Each refused pair is checked for three things: the error code, one line on stderr, and a state
// that reads back unchanged. The last matters because draws go by the stored state, so a value
// that cannot be drawn must not get in.
TEST(Device, UnimplementedValuesAreRefusedWithOneLineAndChangeNothing) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  const std::pair<D3DRENDERSTATETYPE, DWORD> renderStates[] = {
      {D3DRENDERSTATE_SRCBLEND, 11},  // an unknown blend factor (BOTHSRCALPHA)
      {D3DRENDERSTATE_DESTBLEND, 0},
      {D3DRENDERSTATE_ZFUNC, 9},            // an unknown depth function
      {D3DRENDERSTATE_TEXTUREMAPBLEND, 3},  // DECAL is not drawn
      {D3DRENDERSTATE_SHADEMODE, 3},        // Phong
      {D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME},
      {D3DRENDERSTATE_CULLMODE, 4},
      {D3DRENDERSTATE_WRAP0, D3DWRAP_U | 0x4},  // the W bit
  };
  for (const auto& [state, value] : renderStates) {
    SCOPED_TRACE(state);
    DWORD before = 0, after = 0;
    rig.device->GetRenderState(state, &before);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rig.device->SetRenderState(state, value), DDERR_INVALIDPARAMS);
    // The second, equal call is refused again but adds no line: the count below covers both, so
    // the message is given once and a call repeated each frame does not flood stderr.
    EXPECT_EQ(rig.device->SetRenderState(state, value), DDERR_INVALIDPARAMS);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("not implemented"), std::string::npos) << said;
    rig.device->GetRenderState(state, &after);
    EXPECT_EQ(after, before);
  }
  const std::pair<D3DTEXTURESTAGESTATETYPE, DWORD> stageStates[] = {
      {D3DTSS_COLOROP, 7},  // an unknown operation
      {D3DTSS_ALPHAOP, 0},
      {D3DTSS_COLORARG1, D3DTA_TEXTURE | 0x10},  // the complement modifier
      {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE | 0x20},  // the alpha-replicate modifier
      {D3DTSS_COLORARG2, 3},                     // the texture factor is not drawn
      {D3DTSS_TEXCOORDINDEX, 2},
      {D3DTSS_ADDRESS, 2},  // mirror
      {D3DTSS_MAGFILTER, 3},
  };
  for (const auto& [state, value] : stageStates) {
    SCOPED_TRACE(state);
    DWORD before = 0, after = 0;
    rig.device->GetTextureStageState(1, state, &before);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rig.device->SetTextureStageState(1, state, value), DDERR_INVALIDPARAMS);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    rig.device->GetTextureStageState(1, state, &after);
    EXPECT_EQ(after, before);
  }
}

TEST(Device, StageZeroStatesEndTheLegacyBlendsHoldAndTheLegacyBlendTakesItBack) {
  FakeDisplayScope scope;
  FullScreenRig rig;
  ASSERT_EQ(rig.result, DD_OK);
  auto* device = static_cast<platform::d3d::Device*>(rig.device);
  EXPECT_TRUE(device->LegacyStageZero());  // as made
  rig.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
  rig.device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_CLAMP);
  EXPECT_TRUE(device->LegacyStageZero());  // neither is stage 0's operations or arguments
  // One argument of stage 0 is enough to end the hold, as the blend no longer describes the stage
  // as a whole.
  rig.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  EXPECT_FALSE(device->LegacyStageZero());
  // Writing the legacy blend takes the hold back, and the next stage 0 operation ends it again, so
  // the flag follows the last writer.
  rig.device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
  EXPECT_TRUE(device->LegacyStageZero());
  rig.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  EXPECT_FALSE(device->LegacyStageZero());
}

TEST(Device, ClearIsClippedToTheViewport) {
  FakeDisplayScope scope;
  FullScreenRig rig(640, 480, 16);
  ASSERT_EQ(rig.result, DD_OK);
  // The viewport starts at (10, 20) and is 100 by 50, so it covers x 10 to 109 and y 20 to 69. Of
  // the pixels read below, two lie just inside its corners and two just outside its left and right
  // edges.
  D3DVIEWPORT2 vp{sizeof(D3DVIEWPORT2), 10, 20, 100, 50, 0, 0, 1, 1, 0, 1};
  rig.viewport->SetViewport2(&vp);
  D3DRECT all{0, 0, 640, 480};
  ASSERT_EQ(rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF, 0.25f, 0),
            D3D_OK);
  EXPECT_EQ(PixelAt(rig.back, 10, 20), 0xFFFFu);
  EXPECT_EQ(PixelAt(rig.back, 109, 69), 0xFFFFu);
  EXPECT_EQ(PixelAt(rig.back, 110, 69), 0u);
  EXPECT_EQ(PixelAt(rig.back, 9, 20), 0u);
  platform::d3d::Surface* depth = platform::d3d::Surface::From(rig.depth);
  // DepthPitch counts floats, not bytes, as it indexes the float array directly. Row 20 is the
  // first in the viewport and holds the cleared 0.25; row 19 keeps the 1.0 it had before.
  EXPECT_EQ(depth->DepthValues()[20 * depth->DepthPitch() + 10], 0.25f);
  EXPECT_EQ(depth->DepthValues()[19 * depth->DepthPitch() + 10], 1.0f);
  EXPECT_EQ(rig.viewport->Clear2(1, &all, 0, 0, 1.0f, 0), DDERR_INVALIDPARAMS);
}

// A screen-space vertex with z fixed at 0.5, a reciprocal w of 1 and no specular colour, so the
// quads built from it differ in position, colour and texture coordinates only.
D3DTLVERTEX Vertex(float x, float y, D3DCOLOR color, float u = 0, float v = 0) {
  return D3DTLVERTEX{x, y, 0.5f, 1.0f, color, 0, u, v};
}

TEST(Device, DrawsReachTheTargetWithTheDevicesState) {
  FakeDisplayScope scope;
  // The rig switches to this mode, so it has to be in the fake's list first.
  scope.state->modes.push_back({64, 64, 32, 60});
  FullScreenRig rig(64, 64, 32);
  ASSERT_EQ(rig.result, DD_OK);
  // Both windings drawn: a quad from -0.5 to 63.5 covers the whole target.
  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  // Strip order is upper left, upper right, lower left, lower right. Pixel centres lie on whole
  // coordinates, so the half-pixel shift puts the centres of pixels 0 to 63 inside the quad.
  D3DTLVERTEX quad[4] = {Vertex(-0.5f, -0.5f, 0xFF00FF00), Vertex(63.5f, -0.5f, 0xFF00FF00),
                         Vertex(-0.5f, 63.5f, 0xFF00FF00), Vertex(63.5f, 63.5f, 0xFF00FF00)};
  ASSERT_EQ(rig.device->BeginScene(), D3D_OK);
  ASSERT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0), D3D_OK);
  rig.device->EndScene();
  EXPECT_EQ(PixelAt(rig.back, 0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(PixelAt(rig.back, 63, 63) & 0xFFFFFF, 0x00FF00u);
  // The depth test kept z.
  platform::d3d::Surface* depth = platform::d3d::Surface::From(rig.depth);
  EXPECT_FLOAT_EQ(depth->DepthValues()[5 * depth->DepthPitch() + 5], 0.5f);
}

// A lock inside a scene (the overlay saving the back buffer is one) must see every draw queued
// before it, also while workers draw.
TEST(Device, ALockInsideASceneSeesEveryQueuedDrawWithWorkers) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({256, 256, 32, 60});
  FullScreenRig rig(256, 256, 32);
  ASSERT_EQ(rig.result, DD_OK);
  // The thread count belongs to the rasterizer, not to the device, and outlives the rig, so it is
  // put back to 1 before the test ends.
  raster::SetThreadCount(4);
  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  // All quads share z 0.5. Without the depth test each one covers those before it, so the last
  // drawn decides the pixel.
  rig.device->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE);
  ASSERT_EQ(rig.device->BeginScene(), D3D_OK);
  // Enough work that the workers are still busy when the lock comes; the last quad is white.
  for (int i = 0; i < 64; ++i) {
    // The largest earlier colour, 62 * 0x030201, is 0xBA7C3E, so no other quad comes out white and
    // a pixel read before the last quad reached it is counted as wrong.
    const D3DCOLOR c = i == 63 ? 0xFFFFFFFF : 0xFF000000u | static_cast<D3DCOLOR>(i * 0x030201);
    D3DTLVERTEX quad[4] = {Vertex(-0.5f, -0.5f, c), Vertex(255.5f, -0.5f, c),
                           Vertex(-0.5f, 255.5f, c), Vertex(255.5f, 255.5f, c)};
    ASSERT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0), D3D_OK);
  }
  DDSURFACEDESC2 d{};
  d.size = sizeof(d);
  // The scene is still open, so it is Lock itself that has to wait for the queue: the pixels are
  // then read straight from memory through d.surface.
  ASSERT_EQ(rig.back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  // Wrong pixels are only counted here. The check comes after Unlock, EndScene and the thread
  // reset, so these run whatever the count, and a failure gives one number, not 65536 messages.
  int wrong = 0;
  for (int y = 0; y < 256; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(d.surface) +
                                                        static_cast<ptrdiff_t>(y) * d.pitch);
    for (int x = 0; x < 256; ++x) wrong += (row[x] & 0xFFFFFF) != 0xFFFFFF;
  }
  rig.back->Unlock(nullptr);
  rig.device->EndScene();
  raster::SetThreadCount(1);
  EXPECT_EQ(wrong, 0);
}

// Frames flipped with nothing looking at them (a headless run that records nothing) are left to
// the workers while the next frame is queued, its clear too. Both buffers must still end as one
// thread draws them, and a lock of either waits for what was queued on it.
std::vector<uint32_t> FlipUnwatchedFrames(int threads) {
  // Draws three frames with the given number of threads and returns sampled pixels of both
  // buffers, so that runs can be compared. Scope and rig are made anew in each call, so no surface
  // carries over from one run to the next.
  FakeDisplayScope scope;
  // Says that no one looks at the frames, the case in which Flip may leave draws to the workers.
  scope.state->showsFrames = false;
  scope.state->modes.push_back({160, 120, 32, 60});
  FullScreenRig rig(160, 120, 32);
  // EXPECT and not ASSERT, since a failed ASSERT returns without a value and this function returns
  // a vector.
  EXPECT_EQ(rig.result, DD_OK);
  raster::SetThreadCount(threads);
  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  rig.device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  rig.device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  rig.device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  D3DRECT whole{0, 0, 160, 120};
  for (int frame = 0; frame < 3; ++frame) {
    rig.viewport->Clear2(1, &whole, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                         0xFF000000u | static_cast<D3DCOLOR>(0x402010 * (frame + 1)), 1.0f, 0);
    EXPECT_EQ(rig.device->BeginScene(), D3D_OK);
    // Overlapping blended quads: any change of order between them, the clear or the frames shows.
    for (int i = 0; i < 40; ++i) {
      // The factors spread the quads over the target. x reaches 129, so some quads run past the
      // right edge at 160 and are cut; y is at most 89, so the 30 rows of a quad stay within 120.
      const float x = static_cast<float>((i * 37 + frame * 11) % 130),
                  y = static_cast<float>((i * 23) % 90);
      // The product can outgrow 24 bits: at i = 39 in frame 2 it is 160 * 0x0A1305, whose top byte
      // is 6, so alpha becomes 0x86. It stays near one half, so what lies below a quad shows
      // through.
      const D3DCOLOR c = 0x80000000u | static_cast<D3DCOLOR>((i + 1) * 0x0A1305 * (frame + 2));
      D3DTLVERTEX quad[4] = {Vertex(x, y, c), Vertex(x + 40.0f, y, c), Vertex(x, y + 30.0f, c),
                             Vertex(x + 40.0f, y + 30.0f, c)};
      rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, quad, 4, 0);
    }
    rig.device->EndScene();
    EXPECT_EQ(rig.primary->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  }
  std::vector<uint32_t> pixels;
  // Nothing waits for the workers before this loop. The third frame is now in the primary and the
  // second in the back buffer, and reading each has to wait for its own draws.
  for (IDirectDrawSurface4* surface : {rig.primary, rig.back}) {
    for (int y = 0; y < 120; y += 7)
      for (int x = 0; x < 160; x += 3) pixels.push_back(PixelAt(surface, x, y) & 0xFFFFFF);
  }
  raster::SetThreadCount(1);
  return pixels;
}

TEST(Device, UnwatchedFlipsDrawOnWhileTheNextFrameIsQueuedAndEndAsOneThreadDraws) {
  // The run with one thread is the reference; the others must equal it in each sampled pixel, with
  // no tolerance.
  const std::vector<uint32_t> one = FlipUnwatchedFrames(1);
  EXPECT_EQ(FlipUnwatchedFrames(4), one);
  EXPECT_EQ(FlipUnwatchedFrames(3), one);
}

TEST(Device, BadIndicesDropTheirTrianglesOnly) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({64, 64, 32, 60});
  FullScreenRig rig(64, 64, 32);
  ASSERT_EQ(rig.result, DD_OK);
  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  D3DTLVERTEX v[4] = {Vertex(-0.5f, -0.5f, 0xFFFF0000), Vertex(63.5f, -0.5f, 0xFFFF0000),
                      Vertex(-0.5f, 63.5f, 0xFFFF0000), Vertex(63.5f, 63.5f, 0xFFFF0000)};
  // Upper-left triangle valid; the second names vertex 4 of 4 and vertex 60000.
  WORD indices[6] = {0, 1, 2, 1, 4, 60000};
  rig.device->BeginScene();
  // The draw as a whole succeeds: a bad index costs its own triangle, not the call. With 4
  // vertices the valid indices are 0 to 3, so 4 is the first one out.
  ASSERT_EQ(
      rig.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 4, indices, 6, 0),
      D3D_OK);
  // A strip whose only triangle is out of range draws nothing (and reads nothing).
  WORD strip[3] = {3, 3, 9};
  ASSERT_EQ(
      rig.device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, strip, 3, 0),
      D3D_OK);
  rig.device->EndScene();
  // (2, 2) lies in the triangle 0, 1, 2. (61, 61) lies in the other half, which only a dropped
  // triangle could have reached, so it keeps the 0 it had.
  EXPECT_EQ(PixelAt(rig.back, 2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(rig.back, 61, 61), 0u);
}

// Strips with a bad index are drawn as the list of their good triangles; each keeps its own first
// vertex first, which flat shading takes.
TEST(Device, FlatStripWithABadIndexKeepsEachTrianglesFirstVertex) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({64, 64, 32, 60});
  FullScreenRig rig(64, 64, 32);
  ASSERT_EQ(rig.result, DD_OK);
  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  rig.device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
  // Upper left is red, lower left green, upper right blue, lower right white. Each corner has its
  // own colour, so the colour of a flat triangle tells which vertex it took first.
  D3DTLVERTEX v[4] = {Vertex(-0.5f, -0.5f, 0xFFFF0000), Vertex(-0.5f, 63.5f, 0xFF00FF00),
                      Vertex(63.5f, -0.5f, 0xFF0000FF), Vertex(63.5f, 63.5f, 0xFFFFFFFF)};
  // The strip holds (0, 1, 2), (1, 2, 3) and (2, 3, 9). The last is dropped. The second is an odd
  // one, whose winding a strip reverses; a list that made up for this with (2, 1, 3) would show
  // blue where vertex 1, green, is due.
  WORD strip[5] = {0, 1, 2, 3, 9};
  rig.device->BeginScene();
  ASSERT_EQ(
      rig.device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX, v, 4, strip, 5, 0),
      D3D_OK);
  rig.device->EndScene();
  EXPECT_EQ(PixelAt(rig.back, 2, 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(PixelAt(rig.back, 61, 61) & 0xFFFFFF, 0x00FF00u);
}

TEST(Device, SecondLayoutCarriesTheSecondPairAndPalettizedTexturesUseTheirPalette) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({16, 16, 32, 60});
  FullScreenRig rig(16, 16, 32);
  ASSERT_EQ(rig.result, DD_OK);
  DDSURFACEDESC2 t = Describe(DDSCAPS_TEXTURE, 2, 2);
  t.flags |= DDSD_PIXELFORMAT;
  t.pixelFormat = {sizeof(DDPIXELFORMAT), DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 8, 0, 0, 0, 0};
  IDirectDrawSurface4* surface = nullptr;
  ASSERT_EQ(rig.draw->CreateSurface(&t, &surface, nullptr), DD_OK);
  // The texels hold palette indices, not colours; entry 5, set below, gives them theirs.
  d3d_test::FillSurface(surface, 5);
  PALETTEENTRY entries[256] = {};
  // Entries run red, green, blue, flags, so this one is 0x1080F0 on the 32-bit target.
  entries[5] = {0x10, 0x80, 0xF0, 1};
  IDirectDrawPalette* palette = nullptr;
  rig.draw->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr);
  surface->SetPalette(palette);
  IDirect3DTexture2* texture = nullptr;
  ASSERT_EQ(surface->QueryInterface(&texture), DD_OK);

  rig.device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  rig.device->SetTexture(0, texture);
  // SELECTARG1 passes the texture colour through alone, so the pixel read back is the palette's
  // colour, with no share of the vertex colour.
  rig.device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  rig.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  rig.device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 1);
  D3DTLVERTEX2 quad[4] = {};
  const float corners[4][2] = {{-0.5f, -0.5f}, {15.5f, -0.5f}, {-0.5f, 15.5f}, {15.5f, 15.5f}};
  for (int i = 0; i < 4; ++i) {
    // The first pair points off the texture's single index; only the second pair is sampled.
    quad[i] = D3DTLVERTEX2{corners[i][0], corners[i][1], 0.5f,  1.0f, 0xFFFFFFFF, 0,
                           7.0f,          7.0f,          0.25f, 0.25f};
  }
  rig.device->BeginScene();
  ASSERT_EQ(rig.device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_TLVERTEX2, quad, 4, 0), D3D_OK);
  rig.device->EndScene();
  EXPECT_EQ(PixelAt(rig.back, 8, 8) & 0xFFFFFF, 0x1080F0u);

  // The texture is unbound before it is released. It and the surface are two references, one from
  // QueryInterface and one from CreateSurface, and each is given back.
  rig.device->SetTexture(0, nullptr);
  texture->Release();
  palette->Release();
  surface->Release();
}

// Turns each call it hears into one line of text and keeps the lines in a single vector, so one
// comparison checks which calls came, with which arguments, and their order across kinds.
struct RecordingObserver final : platform::d3d::DeviceCallObserver {
  std::vector<std::string> calls;
  void OnBeginScene() override { calls.push_back("begin"); }
  void OnEndScene() override { calls.push_back("end"); }
  void OnSetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    calls.push_back("state " + std::to_string(s) + " " + std::to_string(v));
  }
  void OnSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
    calls.push_back("stage " + std::to_string(stage) + " " + std::to_string(s) + " " +
                    std::to_string(v));
  }
  void OnSetTexture(DWORD stage, IDirect3DTexture2* t) override {
    calls.push_back("bind " + std::to_string(stage) + (t ? " some" : " none"));
  }
  void OnClear(const D3DRECT*, DWORD count, DWORD flags, D3DCOLOR, D3DVALUE) override {
    calls.push_back("clear " + std::to_string(count) + " " + std::to_string(flags));
  }
  void OnDrawPrimitive(D3DPRIMITIVETYPE type, DWORD, const void*, DWORD count) override {
    calls.push_back("draw " + std::to_string(type) + " " + std::to_string(count));
  }
  void OnDrawIndexedPrimitive(D3DPRIMITIVETYPE, DWORD, const void*, DWORD, const WORD*,
                              DWORD count) override {
    calls.push_back("drawindexed " + std::to_string(count));
  }
  // The rectangles arrive as references, so a null one passed to Blt has already become the whole
  // surface here.
  void OnBlt(IDirectDrawSurface4*, const RECT& d, IDirectDrawSurface4*, const RECT& s) override {
    calls.push_back("blt " + std::to_string(d.right) + " " + std::to_string(s.right));
  }
};

TEST(Device, TheCallObserverSeesAcceptedCallsInOrder) {
  FakeDisplayScope scope;
  scope.state->modes.push_back({32, 32, 32, 60});
  FullScreenRig rig(32, 32, 32);
  ASSERT_EQ(rig.result, DD_OK);
  RecordingObserver observer;
  // Set after the rig, so the rig's own set-up calls are not recorded. The observer lives on the
  // stack and must be unset before it goes out of scope.
  platform::d3d::SetDeviceCallObserver(&observer);
  D3DRECT all{0, 0, 32, 32};
  rig.viewport->Clear2(1, &all, D3DCLEAR_TARGET, 0, 1.0f, 0);
  rig.device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  rig.device->SetRenderState(kRenderStateCount, 0);  // refused: not seen
  rig.device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
  rig.device->SetTexture(0, nullptr);
  rig.device->BeginScene();
  D3DTLVERTEX v[3] = {};
  WORD i[3] = {0, 1, 2};
  rig.device->DrawPrimitive(D3DPT_TRIANGLEFAN, D3DFVF_TLVERTEX, v, 3, 0);
  rig.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, v, 3, i, 3, 0);
  rig.device->EndScene();
  RECT source{0, 0, 16, 16};
  rig.back->Blt(nullptr, rig.primary, &source, 0, nullptr);
  platform::d3d::SetDeviceCallObserver(nullptr);
  // Numbers are the raw enumeration values: clear 1 1 is one rectangle with D3DCLEAR_TARGET, stage
  // 1 0 6 is COLOROP with ADD on stage 1, and draw 6 3 is a fan of 3 vertices. In blt 32 16 the 32
  // is the back buffer's full width, as its rectangle was null.
  const std::vector<std::string> expected = {"clear 1 1",     "state 0 0", "stage 1 0 6",
                                             "bind 0 none",   "begin",     "draw 6 3",
                                             "drawindexed 3", "end",       "blt 32 16"};
  EXPECT_EQ(observer.calls, expected);
}

}  // namespace
