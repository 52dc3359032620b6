/*
 * Drives RayTraceEffect piece by piece against test doubles: the camera path, the panorama
 * picture, the texture upload, the rendering and the bobbing values. In-memory archives feed the
 * loading tests, while the upload tests write tracer samples by hand and read the packed texels
 * back. TextureSurface stands in for the texture and SlotZero puts it into slot 0 of the global
 * renderer, so a test declares the surface first, then the slot, then the effect, and they are
 * destroyed in reverse. The upload tests size the grid and set the texture number before
 * uploading. The render test joins the pieces and inspects the recorded draws.
 */
#include "effects/raytrace/raytrace_effect.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "effects/effects_fixture.h"
#include "math/bspline.h"

namespace {

// Builds `count` records of four floats in host byte order: yaw, x, y, z. Record k is (10k, k, 2k,
// 3k), so record 2 is (20, 2, 4, 6). The four different slopes make a swapped field or a shifted
// record show up as a wrong number.
std::string CameraRecords(int count) {
  std::string bytes;
  for (int k = 0; k < count; ++k) {
    const float record[4] = {static_cast<float>(k) * 10.0f, static_cast<float>(k),
                             static_cast<float>(k) * 2.0f, static_cast<float>(k) * 3.0f};
    bytes.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  return bytes;
}

// A 16-bit texture surface of any size and pitch that can refuse its first locks as busy.
class TextureSurface : public RecordingSurface {
 public:
  // The pixels start as 0xAB bytes, so a texel nobody wrote reads back as 0xABAB. The buffer is
  // rowPitch * h bytes, which means the pitch has to cover w texels of the chosen depth.
  TextureSurface(DWORD w, DWORD h, LONG rowPitch, DWORD bits = 16,
                 std::array<DWORD, 3> masks = {0xF800, 0x07E0, 0x001F})
      : width(w),
        height(h),
        pitch(rowPitch),
        bitCount(bits),
        channelMasks(masks),
        pixels(static_cast<size_t>(rowPitch) * h, 0xAB) {}

  HRESULT Lock(RECT* rect, DDSURFACEDESC2* d, DWORD, void*) override {
    EXPECT_EQ(rect, nullptr);
    // Counts refused attempts as well, so two busy locks followed by a good one leave `locks` at
    // 3. A refused lock returns before it touches the description.
    ++locks;
    if (busyLocks > 0) {
      --busyLocks;
      return DDERR_WASSTILLDRAWING;
    }
    d->width = width;
    d->height = height;
    d->pitch = pitch;
    d->surface = pixels.data();
    d->pixelFormat.rgbBitCount = bitCount;
    d->pixelFormat.rBitMask = channelMasks[0];
    d->pixelFormat.gBitMask = channelMasks[1];
    d->pixelFormat.bBitMask = channelMasks[2];
    locked = true;
    return DD_OK;
  }
  HRESULT Unlock(RECT*) override {
    // An unlock without a lock is an error and isn't counted, so `unlocks` is the number of
    // completed lock and unlock pairs.
    if (!locked) return DDERR_NOTLOCKED;
    locked = false;
    ++unlocks;
    return DD_OK;
  }
  uint16_t Texel(int x, int y) const {
    uint16_t value;
    // The row offset uses the pitch in bytes, not the width. Copying the two bytes avoids reading
    // a uint16_t through a byte pointer.
    std::memcpy(&value, pixels.data() + static_cast<size_t>(y) * pitch + x * 2, 2);
    return value;
  }

  DWORD width, height;
  LONG pitch;
  DWORD bitCount;
  std::array<DWORD, 3> channelMasks;
  std::vector<uint8_t> pixels;
  int busyLocks = 0;
  int locks = 0;
  int unlocks = 0;
  bool locked = false;
};

// A viewport that counts its clears and checks that each one is to black. Its reference counts are
// constant and never delete it, so it can live on the stack.
class CountingViewport : public IDirect3DViewport3 {
 public:
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT SetViewport2(D3DVIEWPORT2*) override { return D3D_OK; }
  HRESULT GetViewport2(D3DVIEWPORT2*) override { return D3D_OK; }
  HRESULT Clear2(DWORD, D3DRECT*, DWORD, D3DCOLOR color, D3DVALUE, DWORD) override {
    EXPECT_EQ(color, 0u);
    ++clears;
    return D3D_OK;
  }
  int clears = 0;
};

// Points texture slot 0 at a test surface for one test.
class SlotZero {
 public:
  explicit SlotZero(IDirectDrawSurface4* surface) { TheRenderer().textureSurfaces[0] = surface; }
  // Empties the slot before the surface, declared earlier in the test, is destroyed, so the global
  // renderer isn't left with a dangling pointer for the next test.
  ~SlotZero() { TheRenderer().textureSurfaces[0] = nullptr; }
};

TEST(RayTraceEffectPath, FourKeysMoveTheCameraForSixTicksThenHold) {
  ArchiveFile file{{"datosray.dat", CameraRecords(4)}};
  RayTraceEffect effect(&file.Archive());
  effect.LoadCameraKeys(&file.Archive());
  ASSERT_EQ(effect.keyCount, 4);
  std::vector<float> xs;
  for (int tick = 1; tick <= 10; ++tick) {
    effect.Tick();
    xs.push_back(effect.keyCamera.x);
  }
  // Tick n samples the one segment at 0.15 n; the seventh reaches 1.0 and ends the path.
  for (int tick = 1; tick <= 6; ++tick) {
    EXPECT_FLOAT_EQ(xs[tick - 1], CubicBSpline(0, 1, 2, 3, 0.15f * static_cast<float>(tick)))
        << tick;
  }
  EXPECT_NEAR(xs[0], 1.15f, 1e-4f);  // near key 1, moving towards key 2
  EXPECT_LT(xs[5], 2.0f);
  // An exact comparison is right here, because after the end the camera keeps the value it had at
  // the sixth tick, 0.9 along the segment, and doesn't jump to 1.0.
  for (int tick = 7; tick <= 10; ++tick) EXPECT_EQ(xs[tick - 1], xs[5]) << tick;
  // Yaw and z run along the same parameter as x. At 0.9 they are about 19 and 5.7.
  EXPECT_FLOAT_EQ(effect.keyYaw, CubicBSpline(0, 10, 20, 30, 0.15f * 6.0f));
  EXPECT_FLOAT_EQ(effect.keyCamera.z, CubicBSpline(0, 3, 6, 9, 0.15f * 6.0f));
  // The segment index has moved past segment 0, the only one there is, and stays there through the
  // later ticks.
  EXPECT_EQ(effect.keySegment, 1);
}

TEST(RayTraceEffectPath, RecordReading) {
  const std::string three = CameraRecords(3);
  // Covers files that stop inside a record. Four extra bytes are enough for a yaw and make a new
  // key, while two are dropped. The explicit lengths are needed because the yaw bytes contain
  // zeros, which would end a plain C string; read as a little-endian float, they are 10.0.
  const struct {
    const char* name;
    std::string bytes;
    int keys;
  } cases[] = {
      {"whole records", three, 3},
      {"a yaw without its position", three + std::string("\0\0\x20\x41", 4), 4},
      {"less than a yaw", three + std::string("\1\2", 2), 3},
      {"empty", "", 0},
  };
  for (const auto& c : cases) {
    ArchiveFile file{{"datosray.dat", c.bytes}};
    RayTraceEffect effect(&file.Archive());
    effect.LoadCameraKeys(&file.Archive());
    ASSERT_EQ(effect.keyCount, c.keys) << c.name;
    if (c.keys == 4) {
      // The short record keeps the position of the one before it.
      EXPECT_EQ(effect.keys[3].yaw, 10.0f);
      // The values 2 and 6 are the x and z of record 2, the last complete one.
      EXPECT_EQ(effect.keys[3].x, 2.0f);
      EXPECT_EQ(effect.keys[3].z, 6.0f);
    }
  }
  ArchiveFile none{{"other.dat", three}};
  RayTraceEffect effect(&none.Archive());
  effect.LoadCameraKeys(&none.Archive());
  EXPECT_EQ(effect.keyCount, 0);
  // With no keys at all, ticking has to leave the camera at the origin and not read control points
  // that aren't there.
  for (int tick = 0; tick < 5; ++tick) effect.Tick();
  EXPECT_EQ(effect.keyCamera.x, 0.0f);
  EXPECT_EQ(effect.keyCamera.z, 0.0f);
}

// 300 records run past the limit by 44. Key 255 still has to hold its own record, and the message
// on standard error has to give both the file name and the limit.
TEST(RayTraceEffectPath, MoreThan256KeysUseTheFirst256AndSaySo) {
  ArchiveFile file{{"datosray.dat", CameraRecords(300)}};
  RayTraceEffect effect(&file.Archive());
  testing::internal::CaptureStderr();
  effect.LoadCameraKeys(&file.Archive());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(effect.keyCount, 256);
  EXPECT_EQ(effect.keys[255].x, 255.0f);
  EXPECT_NE(err.find("datosray.dat"), std::string::npos) << err;
  EXPECT_NE(err.find("256"), std::string::npos) << err;
}

TEST(RayTraceEffectPanorama, RowsInFileOrderChannelsSwapped) {
  // The 18 header bytes are filler with no meaningful fields, so this passes only if the loader
  // skips the header and takes the size and the layout as fixed.
  std::string bytes(18, 'H');
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) {
      bytes += static_cast<char>(u);  // b1 becomes blue
      bytes += static_cast<char>(v);
      bytes += static_cast<char>(7);  // b3 becomes red
    }
  }
  ArchiveFile file{{"fondo.tga", bytes}};
  RayTraceEffect effect(&file.Archive());
  // Texel (30, 200) was stored as the bytes 30, 200, 7, so each channel has its own value and an
  // exchange of any two would be seen.
  const TracePicture::Texel& texel = effect.panorama.At(30, 200);
  EXPECT_EQ(texel.r, 7);
  EXPECT_EQ(texel.g, 200);
  EXPECT_EQ(texel.b, 30);
  EXPECT_EQ(effect.panorama.At(0, 0).g, 0);  // the first stored row is row 0: not flipped

  // Cut short inside row 10: rows 10 and after stay as allocated.
  ArchiveFile shortFile{{"fondo.tga", bytes.substr(0, 18 + 768 * 10 + 100)}};
  // The cut leaves ten full rows of 768 bytes and 100 bytes of row 10. Texel (5, 10) is among
  // those 100 bytes, yet it must read 0 and not the stored 7: a partial row is dropped whole.
  RayTraceEffect cut(&shortFile.Archive());
  EXPECT_EQ(cut.panorama.At(5, 9).g, 9);
  EXPECT_EQ(cut.panorama.At(5, 10).r, 0);
  EXPECT_EQ(cut.panorama.At(5, 255).r, 0);
}

TEST(RayTraceEffectUpload, FiveSixFiveTexelsAlongThePitch) {
  // The 600-byte pitch leaves 88 bytes of padding after the 512 bytes of texels in each row, so
  // code that steps by the width would put row 5 in the wrong place.
  TextureSurface surface(256, 256, 600);
  surface.busyLocks = 2;
  SlotZero slot(&surface);
  RayTraceEffect effect(nullptr);
  effect.tracer.SetUpGrid(RayTracer::kWidth, RayTracer::kHeight);
  effect.texture = 0;
  // Writes one sample's colour directly, so the packing is tested without tracing a frame. Samples
  // lie in row-major order, kWidth to a row.
  auto set = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* c = effect.tracer.samples[static_cast<size_t>(y) * RayTracer::kWidth + x].color;
    c[0] = r;
    c[1] = g;
    c[2] = b;
  };
  set(0, 0, 255, 255, 255);
  set(1, 0, 0, 4, 0);  // green's lowest bit of six is lost
  set(2, 0, 0, 8, 0);
  set(159, 119, 8, 8, 8);
  set(10, 5, 0x12, 0x34, 0x56);
  ASSERT_TRUE(effect.UploadSamples());
  // Two busy answers and then success: the upload has to retry, and unlock only the lock it got.
  EXPECT_EQ(surface.locks, 3);
  EXPECT_EQ(surface.unlocks, 1);
  // White becomes 0xF800 | 0x07C0 | 0x001F = 0xFFDF, because green is cut to five bits and then
  // placed in its six-bit field.
  EXPECT_EQ(surface.Texel(0, 0), 0xFFDF);
  EXPECT_EQ(surface.Texel(1, 0), 0x0000);
  EXPECT_EQ(surface.Texel(2, 0), 0x0040);
  EXPECT_EQ(surface.Texel(159, 119), 0x0841);
  // Each channel loses its low three bits: 0x12 gives 0x10, 0x34 gives 0x30 and 0x56 gives 0x0A,
  // together 0x118A.
  EXPECT_EQ(surface.Texel(10, 5), (0x10 << 8) | (0x30 << 3) | (0x56 >> 3));
  EXPECT_EQ(surface.Texel(160, 0), 0xABAB);  // beyond the grid: untouched
  EXPECT_EQ(surface.Texel(0, 120), 0xABAB);
}

// Another 16-bit layout gets the samples packed by its own masks.
TEST(RayTraceEffectUpload, FiveFiveFivePackedByItsMasks) {
  TextureSurface surface(256, 128, 512, 16, {0x7C00, 0x03E0, 0x001F});
  SlotZero slot(&surface);
  RayTraceEffect effect(nullptr);
  effect.tracer.SetUpGrid(RayTracer::kWidth, RayTracer::kHeight);
  effect.texture = 0;
  // Sample 3 is grid position (3, 0). Its channels cut to five bits are 0x1F, 0x10 and 0x01, so
  // the texel is 0x7E01; packed as 5-6-5 it would come out differently.
  uint8_t* c = effect.tracer.samples[3].color;
  c[0] = 0xFF;
  c[1] = 0x84;
  c[2] = 0x08;
  ASSERT_TRUE(effect.UploadSamples());
  EXPECT_EQ(surface.Texel(3, 0), (0x1F << 10) | (0x10 << 5) | 0x01);
}

TEST(RayTraceEffectUpload, RefusesSurfacesThatCannotHoldTheGrid) {
  // The grid is 160 by 120 samples, so 128 texels are too narrow and 64 rows too few. The last two
  // cases are large enough but can't take 16-bit packed colours.
  const struct {
    const char* name;
    DWORD w, h;
    LONG pitch;
    DWORD bits;
  } cases[] = {
      {"narrow", 128, 256, 256, 16},
      {"short", 256, 64, 512, 16},
      {"32 bits", 256, 256, 1024, 32},
      {"no colour masks", 256, 256, 512, 16},
  };
  for (const auto& c : cases) {
    TextureSurface surface(c.w, c.h, c.pitch, c.bits);
    // The masks aren't part of the table, so this case is picked out by its name; the two strings
    // have to stay the same.
    if (std::string(c.name) == "no colour masks") surface.channelMasks = {0, 0, 0};
    SlotZero slot(&surface);
    RayTraceEffect effect(nullptr);
    effect.tracer.SetUpGrid(RayTracer::kWidth, RayTracer::kHeight);
    effect.texture = 0;
    EXPECT_FALSE(effect.UploadSamples()) << c.name;
    // The size and format are known only from the description that Lock fills in, so a refusal
    // comes after a lock and still has to release it.
    EXPECT_EQ(surface.unlocks, 1) << c.name;
    for (uint8_t byte : surface.pixels) ASSERT_EQ(byte, 0xAB) << c.name;
  }
  RayTraceEffect effect(nullptr);
  effect.tracer.SetUpGrid(RayTracer::kWidth, RayTracer::kHeight);
  EXPECT_FALSE(effect.UploadSamples());  // no texture at all
}

TEST(RayTraceEffectRender, LetterboxedQuadAndBlendToggle) {
  RecordingRenderer recorder(640, 480);
  TextureSurface surface(256, 256, 512);
  SlotZero slot(&surface);
  RayTraceEffect effect(nullptr);
  effect.screenW = 640;
  effect.screenH = 480;
  effect.tracer.SetUpGrid(RayTracer::kWidth, RayTracer::kHeight);
  effect.SetUpScene();
  effect.texture = 0;
  // The fields are value, step, rising, low and high. The values stay inside 50 to 150, away from
  // the turning points.
  effect.bob[0] = {100.0f, 1.2f, true, 50.0f, 150.0f};
  effect.bob[1] = {140.0f, 0.8f, true, 50.0f, 150.0f};
  effect.bob[2] = {75.0f, 0.7f, false, 50.0f, 150.0f};
  effect.keyCamera = {0.0f, 0.0f, -40.0f};

  effect.Render();
  EXPECT_EQ(effect.OnCommand(201), 0);
  effect.Render();
  // 0x100 | 201 is 457. If the high byte counted, the command would be unknown and the blend would
  // stay on; the third frame is opaque again because 201 toggles it off.
  effect.OnCommand(0x100 | 201);  // only the low byte counts
  effect.Render();
  // Command 200 must leave the blend as it is, so the fourth frame is opaque like the third.
  effect.OnCommand(200);
  effect.Render();

  ASSERT_EQ(recorder.device.draws.size(), 4u);
  const DWORD blends[4] = {0, 1, 0, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(recorder.device.draws[k].states.at(D3DRENDERSTATE_ALPHABLENDENABLE), blends[k]) << k;
    // The ghost lies part-way over the old picture; added onto it, it would burn to white.
    const DWORD alpha = recorder.device.draws[k].vertices[0].color >> 24;
    EXPECT_EQ(alpha < 0xFF, blends[k] == 1) << k;
  }
  const RecordedDraw& ghost = recorder.device.draws[1];
  EXPECT_EQ(ghost.states.at(D3DRENDERSTATE_SRCBLEND), D3DBLEND_SRCALPHA);
  EXPECT_EQ(ghost.states.at(D3DRENDERSTATE_DESTBLEND), D3DBLEND_INVSRCALPHA);
  const RecordedDraw& draw = recorder.device.draws[0];
  EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
  EXPECT_EQ(draw.vertexFormat, static_cast<DWORD>(D3DFVF_TLVERTEX));
  EXPECT_EQ(draw.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_ALWAYS);
  ASSERT_EQ(draw.vertices.size(), 6u);
  // Two triangles cover the full width and the rows 48 to 432 of 480. The texture coordinates stop
  // at 160 / 256 = 0.625 and 120 / 256 = 0.46875, so only the part of the texture that holds
  // samples is shown.
  const float expected[6][4] = {
      {0, 48, 0, 0},        {640, 48, 0.625f, 0},         {0, 432, 0, 0.46875f},
      {640, 48, 0.625f, 0}, {640, 432, 0.625f, 0.46875f}, {0, 432, 0, 0.46875f}};
  for (int k = 0; k < 6; ++k) {
    const D3DTLVERTEX& v = draw.vertices[k];
    EXPECT_FLOAT_EQ(v.sx, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(v.sy, expected[k][1]) << k;
    EXPECT_EQ(v.tu, expected[k][2]) << k;
    EXPECT_EQ(v.tv, expected[k][3]) << k;
    EXPECT_EQ(v.sz, 0.5f);
    EXPECT_EQ(v.rhw, 1.0f);
    EXPECT_EQ(v.color, 0xFFFFFFFFu);
    EXPECT_EQ(v.specular, 0xFF000000u);
  }
  // The recorded draw used ALWAYS, but the device must be back at LESSEQUAL afterwards, so that
  // the depth test works for whatever is drawn next.
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_ZFUNC), D3DCMP_LESSEQUAL);
  // One lock and unlock for each of the four frames.
  EXPECT_EQ(surface.unlocks, 4);
  // The scene stood where the bobs put it, and the picture reached the texture.
  EXPECT_EQ(traceScene.sphereB.position.z, 140.0f);
  EXPECT_FLOAT_EQ(traceScene.light.position.x, 30.0f);
  EXPECT_NE(surface.Texel(80, 60), 0xABAB);

  // Both buffers of the flip chain are cleared to black.
  CountingViewport viewport;
  // The viewport is a local object, so it is attached just for this call and detached again before
  // it goes out of scope.
  TheRenderer().viewport = &viewport;
  effect.Activate();
  TheRenderer().viewport = nullptr;
  EXPECT_EQ(viewport.clears, 2);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_CULLMODE), D3DCULL_CCW);
  EXPECT_EQ(recorder.device.states.at(D3DRENDERSTATE_SPECULARENABLE), 1u);
}

TEST(RayTraceEffectBob, SwingsBetweenLowAndHigh) {
  BobValue rising{100.0f, 1.2f, true, 50.0f, 150.0f};
  BobValue falling{75.0f, 0.7f, false, 50.0f, 150.0f};
  int risingTurn = 0;
  int fallingTurn = 0;
  for (int tick = 1; tick <= 60; ++tick) {
    // The step is added first and the limit checked on the result, with no clamping: the value may
    // pass the limit by less than one step before it turns. After 41 ticks the rising one is at
    // 149.2 and still rising.
    rising.Step();
    falling.Step();
    if (!rising.rising && risingTurn == 0) risingTurn = tick;
    if (falling.rising && fallingTurn == 0) fallingTurn = tick;
  }
  EXPECT_EQ(risingTurn, 42);   // 100 + 42 * 1.2 = 150.4
  EXPECT_EQ(fallingTurn, 36);  // 75 - 36 * 0.7 = 49.8
  // The swing back starts from the overshot value, 150.4 and not 150. Of the 60 ticks, 18 remain
  // after the turn, which ends at 128.8; the falling value has 24 left and ends at 66.6.
  EXPECT_NEAR(rising.value, 150.4f - 18 * 1.2f, 1e-3f);
  EXPECT_NEAR(falling.value, 49.8f + 24 * 0.7f, 1e-3f);
}

}  // namespace
