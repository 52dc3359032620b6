// A small recursive ray tracer, run in software every frame over a 160 x 120 sample grid: three
// textured, mirroring spheres over a textured floor plane, one point light and a background
// picture. The scene objects are global and addressed directly, as the inner loops expect.
#pragma once

#include <cstdint>
#include <vector>

#include "math/fast_sqrt.h"
#include "math/vector3.h"
#include "sequencing/random_table.h"

// 256 x 256 texels of (r, g, b, spare), row-major; coordinates wrap modulo 256.
struct TracePicture {
  static constexpr int kSize = 256;
  struct Texel {
    uint8_t r, g, b, spare;
  };
  std::vector<Texel> texels = std::vector<Texel>(kSize * kSize, Texel{0, 0, 0, 0});

  const Texel& At(int32_t u, int32_t v) const {
    return texels[static_cast<uint32_t>(v & (kSize - 1)) * kSize +
                  static_cast<uint32_t>(u & (kSize - 1))];
  }
  Texel& At(int32_t u, int32_t v) {
    return texels[static_cast<uint32_t>(v & (kSize - 1)) * kSize +
                  static_cast<uint32_t>(u & (kSize - 1))];
  }
};

struct TraceObject {
  Vector3 position;
  uint8_t color[3] = {0, 0, 0};
  const TracePicture* textureA = nullptr;
  const TracePicture* textureB = nullptr;

  void SetPosition(float x, float y, float z) { position.Set(x, y, z); }
  // Channels in 0..1, stored as trunc(value * 255).
  void SetColor(float r, float g, float b);
  void SetTextureA(const TracePicture* picture) { textureA = picture; }
};

struct TraceSphere : TraceObject {
  float radius = 0.0f;
  float radiusSq = 0.0f;
  float invRadius = 0.0f;

  void SetRadius(float r);
};

// The points P with normal . P + d = 0; the plane's position is not used.
struct TracePlane : TraceObject {
  Vector3 normal{0.0f, 1.0f, 0.0f};
  float d = 0.0f;

  // Stores the normal at unit length.
  void SetNormal(float x, float y, float z);
  void SetDistance(float distance) { d = distance; }
  void SetTextureB(const TracePicture* picture) { textureB = picture; }
};

struct TraceLight {
  Vector3 position;
  uint8_t color[3] = {255, 255, 255};
  float intensity = 1.0f;
  float colorScale[3] = {1.0f, 1.0f, 1.0f};  // color * intensity / 255

  void SetPosition(float x, float y, float z) { position.Set(x, y, z); }
  void SetColor(float r, float g, float b);
  void SetIntensity(float value);
};

struct TraceSample {
  float nearest = 0.0f;
  uint8_t color[4] = {0, 0, 0, 0};  // r, g, b, spare
};

struct PixelRay {
  Vector3 originOffset;
  Vector3 direction;
};

// The one scene the tracer renders.
struct TraceScene {
  TraceSphere sphereA;
  TraceSphere sphereB;
  TraceSphere sphereC;
  TracePlane floor;
  TraceLight light;
};

extern TraceScene traceScene;

// byte(x): x rounded to the nearest integer (ties to even), low 8 bits kept.
uint8_t TraceByte(float x);
// 0..15 from the program-wide generator, or from a copy of its sequence.
int TraceNoise();
int TraceNoise(DemoRandomStream& stream);

// The sphere test: origin outside, sphere ahead, ray not missing it, hit nearer than `nearest`.
// On a hit, t is the entry distance.
inline bool HitSphere(const TraceSphere& s, const Vector3& o, const Vector3& d, float nearest,
                      float& t) {
  const Vector3 oc = s.position - o;
  const float dist2 = Vector3::Dot(oc, oc);
  if (s.radiusSq > dist2) return false;
  const float b = Vector3::Dot(oc, d);
  if (b <= 0.0f) return false;
  const float disc = s.radiusSq - dist2 + b * b;
  if (disc <= 0.0f) return false;
  const float hit = b - FastSqrt(disc);
  if (hit >= nearest) return false;
  t = hit;
  return true;
}

class RayTracer {
 public:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;
  // Distance limits of the traced rays.
  static constexpr float kPrimaryNearest = 1e10f;
  static constexpr float kReflectedNearest = 10000.0f;

  // Allocates the grid and builds its primary rays; the camera goes to the origin, facing +z.
  void SetUpGrid(int width, int height);
  // Traces every sample, the rows spread over the device's worker threads. Each sample takes
  // three draws of the program-wide generator (r, g, b, in row-major order), as one pass over
  // the grid would, so the picture and the generator's state are the same for any thread count.
  void TraceFrame();

  // Shading of one primary hit; noise holds the sample's three draws.
  void ShadeSphere(TraceSample& s, const TraceSphere& sphere, const Vector3& o, const Vector3& d,
                   float t, const uint8_t noise[3]) const;
  void ShadeFloor(TraceSample& s, const Vector3& o, const Vector3& d, float t,
                  const uint8_t noise[3]) const;
  void ReflectSphere(const TraceSphere& sphere, const Vector3& o, const Vector3& d,
                     TraceSample& temp, int depth) const;
  void ReflectFloor(const Vector3& o, const Vector3& d, TraceSample& temp, int depth) const;

  // The background texel a primary ray that meets nothing shows, in sample row y.
  const TracePicture::Texel& BackgroundTexel(int x, int y, int bgOffset) const;

  int w = 0;
  int h = 0;
  std::vector<TraceSample> samples;
  std::vector<PixelRay> rays;
  Vector3 camera;
  float yawDegrees = 0.0f;
  const TracePicture* background = nullptr;
};
