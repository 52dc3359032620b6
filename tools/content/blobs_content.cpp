// Environment pictures for the metaballs. Every term is periodic over the picture (noise lattices
// wrap, sines run whole periods), so the pictures tile in u and v: the tunnel wraps them around
// and along its walls.
#include "content/blobs_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/noise.h"

namespace content {
namespace {

constexpr float kTwoPi = 6.2831853f;

uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

float Hash(int x, int y, uint32_t seed) { return noise::Unit<float>(noise::kSumHash(x, y, seed)); }

int Wrap(int v, int period) { return noise::WrapIndex(v, period); }

// Octaves of tiled noise over u, v in 0..1 (one picture), starting at `period` cells.
float TiledFbm(float u, float v, int period, int octaves, uint32_t seed) {
  const float cells = static_cast<float>(period);
  return noise::Fbm(
      u * cells, v * cells, seed,
      noise::FbmShape<float>{
          .octaves = octaves, .periodX = period, .periodY = period, .normalise = true});
}

// Distance to the nearest and second nearest feature point of a tiled cell grid, in cells.
void TiledCells(float u, float v, int period, uint32_t seed, float& nearest, float& second) {
  const float x = u * period;
  const float y = v * period;
  const int xi = static_cast<int>(std::floor(x));
  const int yi = static_cast<int>(std::floor(y));
  nearest = second = 10.0f;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int cx = xi + dx;
      const int cy = yi + dy;
      const int wx = Wrap(cx, period);
      const int wy = Wrap(cy, period);
      const float px = static_cast<float>(cx) + 0.15f + 0.7f * Hash(wx, wy, seed);
      const float py = static_cast<float>(cy) + 0.15f + 0.7f * Hash(wx, wy, seed + 17u);
      const float d = std::hypot(px - x, py - y);
      if (d < nearest) {
        second = nearest;
        nearest = d;
      } else if (d < second) {
        second = d;
      }
    }
  }
}

struct Colour {
  float r, g, b;
};

Colour Mix(Colour a, Colour b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Picks colours along a ramp of evenly spaced stops, t in 0..1.
Colour Ramp(const Colour* stops, int count, float t) {
  const float x = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(count - 1);
  const int i = std::min(static_cast<int>(x), count - 2);
  const float f = x - static_cast<float>(i);
  return Mix(stops[i], stops[i + 1], f * f * (3.0f - 2.0f * f));
}

// Sampled 4 x 4 times per pixel so the sharp reflection bands stay smooth.
template <typename Shade>
Image DrawSupersampled(int size, Shade shade) {
  Image image(size, size);
  constexpr int kSub = 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Colour sum{0.0f, 0.0f, 0.0f};
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const float u = (static_cast<float>(x) + (sx + 0.5f) / kSub) / static_cast<float>(size);
          const float v = (static_cast<float>(y) + (sy + 0.5f) / kSub) / static_cast<float>(size);
          const Colour c = shade(u, v);
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
        }
      }
      constexpr float kScale = 1.0f / (kSub * kSub);
      image.At(x, y) = {ToByte(sum.r * kScale), ToByte(sum.g * kScale), ToByte(sum.b * kScale),
                        255};
    }
  }
  return image;
}

}  // namespace

Image DrawLiquidMetal() {
  // Chrome reflecting a bright studio: a warped horizon of sky and ground repeated around the
  // picture, with contour bands from the warp that read as ripples on a liquid surface.
  static constexpr Colour kStops[] = {
      {0.04f, 0.05f, 0.08f}, {0.22f, 0.25f, 0.32f}, {0.55f, 0.60f, 0.70f}, {0.86f, 0.90f, 0.97f},
      {1.00f, 1.00f, 1.00f}, {0.62f, 0.70f, 0.86f}, {0.18f, 0.22f, 0.34f}};
  return DrawSupersampled(kBlobPictureSize, [](float u, float v) {
    const float warpU = TiledFbm(u, v, 3, 4, 11u) - 0.5f;
    const float warpV = TiledFbm(u, v, 3, 4, 29u) - 0.5f;
    const float horizon = 0.5f + 0.5f * std::sin(kTwoPi * (2.0f * v + 0.9f * warpV) +
                                                 1.3f * std::sin(kTwoPi * (u + 0.6f * warpU)));
    const float ripple = 0.5f + 0.5f * std::sin(kTwoPi * 6.0f * (horizon + 0.35f * warpU));
    const float t = std::clamp(horizon * 0.85f + ripple * 0.15f, 0.0f, 1.0f);
    Colour c = Ramp(kStops, 7, t);
    // A few hot highlights where the studio lamps would be.
    float nearest, second;
    TiledCells(u, v, 4, 53u, nearest, second);
    const float lamp = std::exp(-nearest * nearest * 40.0f);
    c = Mix(c, {1.0f, 0.98f, 0.94f}, lamp * 0.8f);
    return c;
  });
}

Image DrawGlass() {
  // Deep sea-green glass with light caught in its edges: a caustic web along the cell borders and
  // a soft glow inside each cell.
  return DrawSupersampled(kBlobPictureSize, [](float u, float v) {
    const float cloud = TiledFbm(u, v, 4, 5, 71u);
    float nearest, second;
    TiledCells(u + 0.04f * (cloud - 0.5f), v + 0.04f * (cloud - 0.5f), 6, 97u, nearest, second);
    const float border = second - nearest;
    const float web = std::exp(-border * border * 90.0f);
    const float glow = std::exp(-nearest * nearest * 3.0f);
    Colour deep{0.02f, 0.10f + 0.12f * cloud, 0.16f + 0.20f * cloud};
    Colour body = Mix(deep, {0.10f, 0.45f, 0.55f}, glow * 0.7f);
    // A broad sheen, as of a bright window seen through the glass.
    const float sheen = 0.5f + 0.5f * std::sin(kTwoPi * (v + 0.15f * std::sin(kTwoPi * u)));
    body = Mix(body, {0.45f, 0.80f, 0.85f}, sheen * sheen * sheen * 0.45f);
    return Mix(body, {0.85f, 1.0f, 0.98f}, web * 0.9f);
  });
}

void AddBlobsContent(ArchiveWriter& archive) {
  archive.Add("bmeta3.tga", EncodeTga24(DrawLiquidMetal()));
  archive.Add("bmeta6.tga", EncodeTga24(DrawGlass()));
}

}  // namespace content
