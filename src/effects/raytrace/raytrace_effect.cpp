/*
 * Tick moves a camera along its path and swings three sphere depths; Render blends the poses of
 * the last two steps, moves the global traceScene to the result, traces it and copies the samples
 * into a texture shown on one quad. The constructor fills the panorama that spheres, floor and
 * background all point to. Init must run before the first frame, since it builds the sample grid,
 * loads the texture and reads the camera keys. Render leaves the motion state alone, so several
 * frames can fall between two ticks.
 */
#include "effects/raytrace/raytrace_effect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "archive/data_archive.h"
#include "math/bspline.h"
#include "sequencing/demo_state.h"

namespace {

// The fixed TGA header, read only to step over it: the pixels are taken as 256 x 256 at 24 bits
// right behind it.
constexpr uint32_t kPanoramaHeaderBytes = 18;
constexpr uint32_t kPanoramaRowBytes = TracePicture::kSize * 3;
// Fractions of the screen height: at 480 lines the picture runs from 48 to 432.
constexpr float kBarTop = 0.1f;
constexpr float kBarBottom = 0.9f;
// The traced grid's corner of the 256 x 256 texture.
constexpr float kQuadU = 0.625f;
// 120 / 256, as kQuadU is 160 / 256; both must change with the tracer's grid size.
constexpr float kQuadV = 0.46875f;

}  // namespace

// The turn is decided after the step, so the value can pass a limit by less than one step: from
// 100 at 1.2 per tick it reaches about 150.4 on tick 42, then falls.
void BobValue::Step() {
  if (rising) {
    value += speed;
    if (value >= high) rising = false;
  } else {
    value -= speed;
    if (value <= low) rising = true;
  }
}

RayTraceEffect::RayTraceEffect(DataArchive* archiveToUse)
    : archive(archiveToUse != nullptr ? archiveToUse : dataArchive) {
  LoadPanorama(archive);
}

void RayTraceEffect::LoadPanorama(DataArchive* from) {
  if (from == nullptr || !from->Find("fondo.tga")) return;
  uint8_t header[kPanoramaHeaderBytes];
  from->ReadBytes(header, kPanoramaHeaderBytes);
  uint8_t row[kPanoramaRowBytes];
  for (int v = 0; v < TracePicture::kSize; ++v) {
    // A short entry leaves the rows it lacks as they were.
    if (from->Position() + kPanoramaRowBytes > from->End()) break;
    from->ReadBytes(row, kPanoramaRowBytes);
    for (int u = 0; u < TracePicture::kSize; ++u) {
      const uint8_t* p = row + u * 3;
      // TGA stores blue first, the texel red first.
      panorama.At(u, v) = {p[2], p[1], p[0], 0};
    }
  }
}

std::string RayTraceEffect::LoadCameraKeys(DataArchive* from) {
  keyCount = 0;
  if (from == nullptr || !from->Find("datosray.dat")) return {};
  const uint64_t start = from->Position();
  // A short last record keeps the position of the record before it.
  float position[3] = {0.0f, 0.0f, 0.0f};
  // Only the yaw's four bytes are asked for, so an entry that ends after a yaw still gives a key.
  while (from->Position() + 4 <= from->End()) {
    // Tested inside the loop, so exactly 256 records pass without the message.
    if (keyCount == kMaxKeys) {
      std::fprintf(stderr, "datosray.dat: more than %d camera keys; the first %d are used\n",
                   kMaxKeys, kMaxKeys);
      break;
    }
    // Taken before the reads, so the message can give a field's place in the entry: camera y of
    // key 2 is at 32 + 4 * 2 = 40.
    const uint64_t recordAt = from->Position() - start;
    float yaw = 0.0f;
    from->ReadBytes(&yaw, sizeof yaw);
    from->ReadBytes(position, sizeof position);
    const float fields[4] = {yaw, position[0], position[1], position[2]};
    static const char* const kFieldNames[4] = {"yaw", "camera x", "camera y", "camera z"};
    for (int f = 0; f < 4; ++f) {
      // NaN fails the comparison too. Far larger values are no camera path, and the background
      // offset taken from the yaw would overflow.
      if (!(std::fabs(fields[f]) <= kMaxKeyValue)) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "datosray.dat: key %d %s at offset %llu is %g, outside +-%g", keyCount,
                      kFieldNames[f], static_cast<unsigned long long>(recordAt + 4 * f),
                      static_cast<double>(fields[f]), static_cast<double>(kMaxKeyValue));
        // An empty path also keeps Tick from moving the camera, as it needs four keys.
        keyCount = 0;
        return text;
      }
    }
    keys[keyCount++] = {yaw, position[0], position[1], position[2]};
  }
  return {};
}

void RayTraceEffect::Init() {
  Renderer& renderer = TheRenderer();
  screenW = renderer.Width();
  screenH = renderer.Height();
  tracer.SetUpGrid(RayTracer::kWidth, RayTracer::kHeight);
  texture = renderer.LoadTexture(archive, "text.tga", kPictureTga24);
  SetUpScene();
  if (const std::string fault = LoadCameraKeys(archive); !fault.empty()) FatalError(fault.c_str());
  // Value, speed, rising, low, high; PlaceScene uses the values as the spheres' z.
  bob[0] = {100.0f, 1.2f, true, 50.0f, 150.0f};
  bob[1] = {140.0f, 0.8f, true, 50.0f, 150.0f};
  bob[2] = {75.0f, 0.7f, false, 50.0f, 150.0f};
}

void RayTraceEffect::SetUpScene() {
  TraceScene& scene = traceScene;
  scene.sphereA.SetColor(0.1f, 0.1f, 0.1f);
  scene.sphereA.SetRadius(12.0f);
  // The global scene keeps pointers into this effect, so it may be traced only while the effect
  // lives.
  scene.sphereA.SetTextureA(&panorama);
  scene.sphereB.SetColor(0.6f, 0.6f, 0.0f);
  scene.sphereB.SetRadius(7.0f);
  scene.sphereB.SetTextureA(&panorama);
  scene.sphereC.SetColor(0.5f, 0.0f, 0.0f);
  scene.sphereC.SetRadius(10.0f);
  scene.sphereC.SetTextureA(&panorama);
  // Holds only until the first PlaceScene, which moves this sphere to (25, 7, bobC).
  scene.sphereC.SetPosition(20.0f, -8.0f, 80.0f);
  scene.floor.SetNormal(0.0f, 1.0f, 0.0f);
  // With the normal straight up this puts the floor at y = -20. Sphere A reaches lowest, to -5 -
  // 12 = -17, so none cuts into it.
  scene.floor.SetDistance(20.0f);
  scene.floor.SetColor(0.0f, 0.0f, 0.4f);
  scene.floor.SetTextureB(&panorama);
  scene.light.SetColor(1.0f, 1.0f, 1.0f);
  tracer.background = &panorama;
}

RayTraceEffect::Pose RayTraceEffect::PoseNow() const {
  Pose pose;
  pose.camera = keyCamera;
  pose.yaw = keyYaw;
  for (int k = 0; k < 3; ++k) pose.bob[k] = bob[k].value;
  return pose;
}

void RayTraceEffect::Tick() {
  // Keep here and Settle at the end bracket every change to the pose, which gives Render both
  // sides of the step to blend.
  poseBefore.Keep(PoseNow());
  // A segment of the path needs four keys; after the last full one the camera holds.
  if (keySegment <= keyCount - 4) {
    keyT += keySpeed;
    // At 0.15 per tick the seventh step reaches 1.05, so a segment lasts seven ticks. The excess
    // is dropped and the next segment starts at exactly 0.
    if (keyT >= 1.0f) {
      keyT = 0.0f;
      ++keySegment;
    }
    // Tested again because the segment may just have moved past the last full one, where k[3]
    // would lie beyond the loaded keys. The camera then keeps its last point.
    if (keySegment <= keyCount - 4) {
      const CameraKey* k = keys + keySegment;
      // Yaw is blended as a plain number: keys going from 350 to 10 turn back through 180, not on
      // through 360.
      keyYaw = CubicBSpline(k[0].yaw, k[1].yaw, k[2].yaw, k[3].yaw, keyT);
      keyCamera.Set(CubicBSpline(k[0].x, k[1].x, k[2].x, k[3].x, keyT),
                    CubicBSpline(k[0].y, k[1].y, k[2].y, k[3].y, keyT),
                    CubicBSpline(k[0].z, k[1].z, k[2].z, k[3].z, keyT));
    }
  }
  for (BobValue& b : bob) b.Step();
  poseBefore.Settle(PoseNow());
}

int RayTraceEffect::OnCommand(int command) {
  // Only the low byte counts, so 201 and 457 both toggle the ghosting.
  if ((command & 0xFF) == kBlendCommand) blend = blend != 0 ? 0 : 1;
  return 0;
}

void RayTraceEffect::Activate() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, TRUE);
  // Both buffers of a flip chain start black: the bars are never drawn over.
  renderer.ClearFrame();
  renderer.Present();
  renderer.ClearFrame();
  // The first frame then shows the current pose instead of blending from one kept before the
  // effect was activated.
  poseBefore.Forget();
}

// The light moves with all three values: 100, 140 and 75 put it at (30, 42, 75).
void RayTraceEffect::PlaceScene(float bobA, float bobB, float bobC) {
  traceScene.sphereA.SetPosition(0.0f, -5.0f, bobA);
  traceScene.sphereB.SetPosition(-25.0f, 10.0f, bobB);
  traceScene.sphereC.SetPosition(25.0f, 7.0f, bobC);
  traceScene.light.SetPosition(0.3f * bobA, 0.3f * bobB, bobC);
}

void RayTraceEffect::Render() {
  Renderer& renderer = TheRenderer();
  IDirect3DDevice3* device = renderer.Device();
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, static_cast<DWORD>(blend));
  if (blend != 0) {
    // The ghost: the new picture laid part-way over the one this buffer still holds. The
    // factors are set here, since those left by the overlay would add the picture onto itself
    // frame after frame and burn it to white.
    device->SetRenderState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  }
  renderer.BindTexture(texture);
  // The depth buffer is not cleared for this effect, so the quad must pass whatever depth it
  // holds. The usual test is put back after drawing.
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);

  const Pose now = PoseNow();
  const Pose& before = poseBefore.Valid() ? poseBefore.Previous() : now;
  const float alpha = FrameAlpha();
  PlaceScene(Mix(before.bob[0], now.bob[0], alpha), Mix(before.bob[1], now.bob[1], alpha),
             Mix(before.bob[2], now.bob[2], alpha));
  tracer.camera = MixVector(before.camera, now.camera, alpha);
  tracer.yawDegrees = Mix(before.yaw, now.yaw, alpha);
  // Tracing is most of this effect's time and makes only the picture (its noise draws on the
  // random sequence, which a shown run skipping time does not keep in step anyway).
  if (renderer.PictureWanted()) {
    tracer.TraceFrame();
    if (!UploadSamples() && !uploadRefusalReported) {
      uploadRefusalReported = true;
      std::fprintf(stderr,
                   "text.tga: the texture is not a 16-bit RGB surface of at least %d x %d; the "
                   "traced picture is not shown\n",
                   tracer.w, tracer.h);
    }
  }
  // Drawn even when tracing was skipped or the upload refused; the quad then shows what the
  // texture already holds.
  DrawQuad();
  device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
}

bool RayTraceEffect::UploadSamples() {
  IDirectDrawSurface4* surface = TheRenderer().GetTextureSurface(texture);
  if (surface == nullptr) return false;
  DDSURFACEDESC2 description = {};
  // DirectDraw checks this size, so it must be set before Lock.
  description.size = sizeof description;
  HRESULT result;
  do {
    result = surface->Lock(nullptr, &description, 0, nullptr);
  } while (result == DDERR_WASSTILLDRAWING);
  if (FAILED(result)) return false;
  const DDPIXELFORMAT& format = description.pixelFormat;
  // The surface is locked from here on, so a misfit is only noted and control still reaches
  // Unlock; an early return would leave it locked.
  const bool fits = description.surface != nullptr && format.rgbBitCount == 16 &&
                    format.rBitMask != 0 && format.gBitMask != 0 && format.bBitMask != 0 &&
                    description.width >= static_cast<DWORD>(tracer.w) &&
                    description.height >= static_cast<DWORD>(tracer.h) &&
                    description.pitch >= static_cast<LONG>(tracer.w * 2);
  if (fits) {
    const bool rgb565 =
        format.rBitMask == 0xF800 && format.gBitMask == 0x07E0 && format.bBitMask == 0x001F;
    const ChannelLayout layouts[3] = {LayoutFromMask(format.rBitMask),
                                      LayoutFromMask(format.gBitMask),
                                      LayoutFromMask(format.bBitMask)};
    auto* base = static_cast<uint8_t*>(description.surface);
    for (int y = 0; y < tracer.h; ++y) {
      // Rows are pitch bytes apart, which can be more than width * 2.
      auto* texel =
          reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(y) * description.pitch);
      const TraceSample* s = tracer.samples.data() + static_cast<size_t>(y) * tracer.w;
      for (int x = 0; x < tracer.w; ++x) {
        // For example (255, 128, 64) packs in 5-6-5 to 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        const uint8_t* c = s[x].color;
        // In 5-6-5 green keeps only its top five bits: its lowest is always written as zero.
        texel[x] =
            rgb565
                ? static_cast<uint16_t>(((c[0] & 0xF8) << 8) | ((c[1] & 0xF8) << 3) | (c[2] >> 3))
                : PackPixel16(layouts, 3, c);
      }
    }
  }
  surface->Unlock(nullptr);
  return fits;
}

void RayTraceEffect::DrawQuad() {
  // The traced picture is 4:3; a wider frame shows it whole between black sides, spheres round.
  const float pictureW = std::min(static_cast<float>(screenW), screenH * 4.0f / 3.0f);
  // A 1280 x 720 frame gives a picture 960 wide starting at x = 160; at 640 x 480 it fills the
  // width from 0. The floor keeps the left edge on a whole pixel.
  const float l = std::floor((static_cast<float>(screenW) - pictureW) * 0.5f);
  const float r = l + pictureW;
  const float top = kBarTop * static_cast<float>(screenH);
  const float bottom = kBarBottom * static_cast<float>(screenH);
  // Both triangles run clockwise on screen, since Activate has counter-clockwise ones culled.
  const float corners[6][4] = {
      {l, top, 0, 0},      {r, top, kQuadU, 0},         {l, bottom, 0, kQuadV},
      {r, top, kQuadU, 0}, {r, bottom, kQuadU, kQuadV}, {l, bottom, 0, kQuadV}};
  // The ghost's alpha 0x60 is 96 / 255, so about 0.38 of the new picture is laid over 0.62 of the
  // old.
  const uint32_t colour = blend != 0 ? kGhostColour : 0xFFFFFFFFu;
  D3DTLVERTEX quad[6];
  for (int k = 0; k < 6; ++k) {
    // The black specular adds nothing to the picture, though Activate turns specular on.
    quad[k] = {corners[k][0], corners[k][1], 0.5f,          1.0f,
               colour,        0xFF000000u,   corners[k][2], corners[k][3]};
  }
  TheRenderer().Device()->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, quad, 6, 0);
}
