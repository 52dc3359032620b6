// Environment pictures for the metaballs. Every term is periodic over the picture (noise lattices
// wrap, sines run whole periods), so the pictures tile in u and v: the tunnel wraps them around
// and along its walls.
#include "content/blobs_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace content {
namespace {

constexpr float kTwoPi = 6.2831853f;

uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

float Hash(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFu) / 65535.0f;
}

int Wrap(int v, int period) { return ((v % period) + period) % period; }

// Value noise whose lattice repeats every `period` cells; x, y in cells.
float TiledNoise(float x, float y, int period, uint32_t seed) {
  const int xi = static_cast<int>(std::floor(x));
  const int yi = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(xi);
  const float fy = y - static_cast<float>(yi);
  const float sx = fx * fx * (3.0f - 2.0f * fx);
  const float sy = fy * fy * (3.0f - 2.0f * fy);
  const int x0 = Wrap(xi, period), x1 = Wrap(xi + 1, period);
  const int y0 = Wrap(yi, period), y1 = Wrap(yi + 1, period);
  const float top = Hash(x0, y0, seed) + (Hash(x1, y0, seed) - Hash(x0, y0, seed)) * sx;
  const float bottom = Hash(x0, y1, seed) + (Hash(x1, y1, seed) - Hash(x0, y1, seed)) * sx;
  return top + (bottom - top) * sy;
}

// Octaves of tiled noise over u, v in 0..1 (one picture), starting at `period` cells.
float TiledFbm(float u, float v, int period, int octaves, uint32_t seed) {
  float sum = 0.0f;
  float amplitude = 0.5f;
  float norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amplitude * TiledNoise(u * period, v * period, period, seed + static_cast<uint32_t>(o));
    norm += amplitude;
    period *= 2;
    amplitude *= 0.5f;
  }
  return sum / norm;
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
