// The ray-traced scene's content: a dusk panorama over mountains that wraps round horizontally (it
// is the sky, the spheres' mirror picture and the floor's texture at once), the texture the traced
// frames are written into, and a camera path that circles the spheres, always facing them.
#include "content/raytrace_content.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "content/noise.h"

namespace content {
namespace {

constexpr int kSize = 256;
// The floor's texture term wraps above this; keeping every channel below it keeps the floor
// free of dark speckles away from the highlight.
constexpr float kBrightest = 210.0f;

float Smoothstep(float edge0, float edge1, float x) { return noise::Smoothstep(edge0, edge1, x); }

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// Octaves over a picture-wide period: u runs 0..256 and the sum repeats at 256.
float PeriodicFbm(float u, float v, int cellsAcross, uint32_t seed) {
  const float scale = static_cast<float>(cellsAcross) / kSize;
  return noise::Fbm(
      u * scale, v * scale, seed,
      noise::FbmShape<float>{.octaves = 4, .periodX = cellsAcross, .normalise = true});
}

struct Color {
  float r, g, b;
};

Color Mix(Color a, Color b, float t) {
  return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t)};
}

// Night blue at the top, violet, then a warm glow down to the horizon.
Color SkyAt(float v) {
  const Color top{14, 18, 58};
  const Color middle{78, 58, 122};
  const Color low{196, 118, 96};
  if (v < 120.0f) return Mix(top, middle, Smoothstep(0.0f, 120.0f, v));
  return Mix(middle, low, Smoothstep(120.0f, 236.0f, v));
}

// The height of a mountain ridge in rows, repeating across the picture.
float Ridge(float u, float base, float height, int cells, uint32_t seed) {
  return base - height * PeriodicFbm(u, 0.5f, cells, seed);
}

Color PanoramaAt(float u, float v) {
  Color c = SkyAt(v);

  // A low sun with a wide glow; the distance wraps round the picture. The sky is seen with its
  // rows four times closer together than its columns, so round things are drawn tall.
  const float sunU = 96.0f;
  const float sunV = 184.0f;
  float du = std::fabs(u - sunU);
  du = std::min(du, kSize - du);
  const float dist = std::hypot(du, (v - sunV) * 0.25f);
  const float glow = std::exp(-dist * dist / (2.0f * 30.0f * 30.0f)) * 0.55f;
  const float disc = 1.0f - Smoothstep(10.0f, 11.5f, dist);
  c = Mix(c, {210, 170, 120}, glow);
  c = Mix(c, {210, 200, 160}, disc);

  // Streaks of cloud, lit from below by the sun.
  const float band = Smoothstep(40.0f, 110.0f, v) * (1.0f - Smoothstep(170.0f, 205.0f, v));
  const float cloud = Smoothstep(0.52f, 0.72f, PeriodicFbm(u, v * 3.0f, 8, 11u)) * band;
  const Color cloudColor = Mix({92, 70, 120}, {200, 132, 120}, Smoothstep(80.0f, 190.0f, v));
  c = Mix(c, cloudColor, cloud * 0.85f);

  // Two ranges of mountains, the far one hazy, both anti-aliased along their ridges.
  const float far = Ridge(u, 232.0f, 96.0f, 8, 21u);
  const float farCover = std::clamp(v + 0.5f - far, 0.0f, 1.0f);
  const Color farColor = Mix({96, 70, 112}, {70, 52, 96}, Smoothstep(far, 236.0f, v));
  c = Mix(c, farColor, farCover);
  const float near = Ridge(u, 238.0f, 52.0f, 4, 37u);
  const float nearCover = std::clamp(v + 0.5f - near, 0.0f, 1.0f);
  c = Mix(c, {38, 30, 62}, nearCover);

  // Below the ranges: a still lake that catches the glow, brightest along the horizon row.
  if (v >= 236.0f) {
    const float line = std::exp(-(v - 240.0f) * (v - 240.0f) / 3.0f);
    const float ripple = 0.85f + 0.15f * PeriodicFbm(u, v * 4.0f, 16, 53u);
    Color lake = Mix({60, 44, 90}, {24, 22, 52}, Smoothstep(240.0f, 256.0f, v));
    lake = {lake.r * ripple, lake.g * ripple, lake.b * ripple};
    c = Mix(lake, {200, 140, 120}, line * 0.8f);
  }
  return c;
}

uint8_t Channel(float value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, kBrightest)));
}

}  // namespace

Image DrawRayPanorama() {
  Image image(kSize, kSize);
  // 2 x 2 samples per texel.
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Color sum{0, 0, 0};
      for (int sy = 0; sy < 2; ++sy) {
        for (int sx = 0; sx < 2; ++sx) {
          const Color c = PanoramaAt(static_cast<float>(x) + 0.25f + 0.5f * static_cast<float>(sx),
                                     static_cast<float>(y) + 0.25f + 0.5f * static_cast<float>(sy));
          sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
        }
      }
      image.At(x, y) = {Channel(sum.r * 0.25f), Channel(sum.g * 0.25f), Channel(sum.b * 0.25f),
                        255};
    }
  }
  return image;
}

std::vector<uint8_t> EncodeRayPanorama(const Image& panorama) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(panorama.Width() & 0xFF);
  out[13] = static_cast<uint8_t>(panorama.Width() >> 8);
  out[14] = static_cast<uint8_t>(panorama.Height() & 0xFF);
  out[15] = static_cast<uint8_t>(panorama.Height() >> 8);
  out[16] = 24;
  out[17] = 0x20;  // origin top-left: the rows are stored top first
  for (int y = 0; y < panorama.Height(); ++y) {
    for (int x = 0; x < panorama.Width(); ++x) {
      const Rgba& p = panorama.At(x, y);
      out.insert(out.end(), {p.b, p.g, p.r});
    }
  }
  return out;
}

Image DrawRayTexture() {
  // The traced frames overwrite its top-left 160 x 120; the rest only shows where filtering at
  // the picture's right and bottom edges reaches one texel beyond it, so it is a plain night
  // blue, close to the picture's own edge colours.
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float shade = static_cast<float>(y) / kSize;
      image.At(x, y) = {Channel(14.0f + 10.0f * shade), Channel(16.0f + 10.0f * shade),
                        Channel(48.0f + 40.0f * shade), 255};
    }
  }
  return image;
}

namespace {

// The spheres bob along z as the effect moves them, one step a tick: a triangle wave between 50
// and 150 (sphere A starts at 100 rising by 1.2, B at 140 rising by 0.8, C at 75 falling by 0.7).
struct Bob {
  float value, speed;
  bool rising;
  void Step() {
    if (rising) {
      value += speed;
      if (value >= 150.0f) rising = false;
    } else {
      value -= speed;
      if (value <= 50.0f) rising = true;
    }
  }
};

// The effect moves the camera one key every seven ticks.
constexpr int kTicksPerKey = 7;
constexpr int kPathKeys = 100;  // 26.6 s of path: more than the scene is shown
constexpr float kDegrees = 180.0f / 3.14159265f;

}  // namespace

std::vector<RayCameraKey> RayCameraPath() {
  // The camera always looks at the middle of the three spheres where they are at that moment,
  // so they stay in the picture: a slow approach from far in front, then a circle and a half
  // round them that swings in close beside the middle sphere and out again, rising and sinking.
  Bob bobs[3] = {{100.0f, 1.2f, true}, {140.0f, 0.8f, true}, {75.0f, 0.7f, false}};
  std::vector<RayCameraKey> keys;
  float previousYaw = 0.0f;
  for (int k = 0; k < kPathKeys; ++k) {
    // The curve passes near key k a key's ticks after the key before it.
    if (k > 1) {
      for (int t = 0; t < kTicksPerKey; ++t) {
        for (Bob& b : bobs) b.Step();
      }
    }
    const float centreZ = (bobs[0].value + bobs[1].value + bobs[2].value) / 3.0f;
    const float f = static_cast<float>(k);
    // The approach: from 300 in front to 150 over the first 14 keys.
    const float approach = std::clamp(f / 14.0f, 0.0f, 1.0f);
    float radius = 300.0f - 150.0f * (approach * (2.0f - approach));
    // The circle starts after the approach; it dips in close near its middle.
    const float turn = std::max(0.0f, f - 14.0f);
    const float angle = -90.0f + turn * 6.3f;
    const float dip = std::exp(-(turn - 40.0f) * (turn - 40.0f) / 60.0f);
    if (k >= 14) radius = 150.0f - 8.0f * std::sin(turn * 0.11f) - 62.0f * dip;
    const float x = radius * std::cos(angle / kDegrees);
    const float z = centreZ + radius * std::sin(angle / kDegrees);
    const float y = 4.0f + 5.0f * std::sin(f * 0.09f) - 4.0f * dip;
    float yaw = std::atan2(-x, centreZ - z) * kDegrees;
    // Keep the turn between neighbouring keys the short way round.
    while (yaw - previousYaw > 180.0f) yaw -= 360.0f;
    while (yaw - previousYaw < -180.0f) yaw += 360.0f;
    previousYaw = yaw;
    keys.push_back({yaw, x, y, z});
  }
  return keys;
}

std::vector<uint8_t> EncodeRayCameraPath(const std::vector<RayCameraKey>& keys) {
  std::vector<uint8_t> out;
  for (const RayCameraKey& key : keys) {
    const float fields[4] = {key.yaw, key.x, key.y, key.z};
    uint8_t bytes[sizeof fields];
    std::memcpy(bytes, fields, sizeof fields);  // little-endian floats, as the machine holds them
    out.insert(out.end(), bytes, bytes + sizeof bytes);
  }
  return out;
}

void AddRayTraceContent(ArchiveWriter& archive) {
  archive.Add("fondo.tga", EncodeRayPanorama(DrawRayPanorama()));
  archive.Add("text.tga", EncodeTga24(DrawRayTexture()));
  archive.Add("datosray.dat", EncodeRayCameraPath(RayCameraPath()));
}

}  // namespace content
