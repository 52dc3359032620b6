// The sky effect's pictures: a chrome reflection map, two tiling sky layers that are added
// together, the animated shine of the sun and the flare shapes, all drawn here.
#include "content/sky_content.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/noise.h"
#include "content/objects_content.h"

namespace content {
namespace {

constexpr float kPi = 3.14159265358979f;

uint8_t ToByte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

float Smooth(float edge0, float edge1, float x) { return noise::Smoothstep(edge0, edge1, x); }

float Mix(float a, float b, float t) { return a + (b - a) * t; }

float Hash(int x, int y, uint32_t seed) { return noise::Unit<float>(noise::kSumHash(x, y, seed)); }

// Fractal sum over u, v in 0..1; each octave doubles the lattice and still tiles.
float PeriodicFbm(float u, float v, int basePeriod, int octaves, uint32_t seed) {
  const float scale = static_cast<float>(basePeriod);
  return noise::Fbm(u * scale, v * scale, seed,
                    noise::FbmShape<float>{.octaves = octaves,
                                           .seedStep = 31u,
                                           .periodX = basePeriod,
                                           .periodY = basePeriod,
                                           .normalise = true});
}

Rgba Colour(float r, float g, float b) { return {ToByte(r), ToByte(g), ToByte(b), 255}; }

}  // namespace

uint8_t GlowIndex(float brightness) {
  // rgb = 255 - index and alpha = index, so one texel adds (1 - i)·i of its colour (i = index/255),
  // at most a quarter at index 128. This inverts that product on the lower branch.
  const float b = std::clamp(brightness, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(127.5f * (1.0f - std::sqrt(1.0f - b))));
}

Image DrawChromeMap() {
  // Looked up by the reflection direction: u from its x, v from its y. The upper half is sky, the
  // lower half a steel-grey ground going dark, with a bright horizon between; a sun sits high on
  // the right.
  const int size = kSkyPictureSize;
  Image image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
      const float v = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
      const float elevation = -v;
      float r, g, b;
      if (elevation > 0.0f) {
        const float t = std::pow(elevation, 0.6f);
        r = Mix(0.85f, 0.10f, t);
        g = Mix(0.90f, 0.28f, t);
        b = Mix(1.00f, 0.62f, t);
        const float cloud = Smooth(0.45f, 0.8f, PeriodicFbm(u * 0.5f + 0.5f, v * 0.5f, 4, 5, 7u));
        r = Mix(r, 0.95f, cloud * 0.6f);
        g = Mix(g, 0.95f, cloud * 0.6f);
        b = Mix(b, 1.0f, cloud * 0.6f);
      } else {
        const float t = std::pow(-elevation, 0.5f);
        const float streak = 0.08f * PeriodicFbm(u * 0.5f + 0.5f, v * 2.0f, 8, 4, 11u);
        // Cool steel grey going dark, not a warm ground: reflected, a brown ground made the
        // body read as rock rather than chrome.
        r = Mix(0.62f, 0.05f, t) + streak;
        g = Mix(0.66f, 0.07f, t) + streak;
        b = Mix(0.76f, 0.12f, t) + streak * 1.2f;
      }
      // The horizon: a bright band, a few pixels wide, the hard edge chrome shows.
      const float horizon = std::exp(-std::pow(elevation * size / 8.0f, 2.0f));
      r += horizon * 0.6f;
      g += horizon * 0.55f;
      b += horizon * 0.45f;
      const float sunDx = u - 0.45f, sunDy = v + 0.55f;
      const float sun = std::exp(-(sunDx * sunDx + sunDy * sunDy) * 60.0f);
      r += sun * 1.2f;
      g += sun * 1.1f;
      b += sun * 0.8f;
      image.At(x, y) = Colour(r, g, b);
    }
  }
  return image;
}

Image DrawSkyLayer() {
  // Deep blue dusk with violet and ember-coloured clouds; tiles both ways, kept below two thirds
  // of full brightness since the wisps are added on top.
  const int size = kSkyPictureSize;
  Image image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      const float base = PeriodicFbm(u, v, 4, 6, 101u);
      const float warm = Smooth(0.55f, 0.8f, PeriodicFbm(u + 0.37f, v, 4, 5, 202u));
      const float clouds = Smooth(0.35f, 0.75f, base);
      float r = Mix(0.04f, 0.30f, clouds) + warm * 0.32f;
      float g = Mix(0.06f, 0.16f, clouds) + warm * 0.14f;
      float b = Mix(0.20f, 0.48f, clouds) + warm * 0.04f;
      image.At(x, y) = Colour(std::min(r, 0.65f), std::min(g, 0.65f), std::min(b, 0.65f));
    }
  }
  return image;
}

Image DrawSkyWisps() {
  // Mostly black, with thin pale ridges of high cloud and a few soft stars; added to the first
  // layer at another scale, so the two drift against each other.
  const int size = kSkyPictureSize;
  Image image(size, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      const float n = PeriodicFbm(u, v, 4, 6, 303u);
      const float ridge = 1.0f - std::fabs(2.0f * n - 1.0f);
      const float wisp = std::pow(Smooth(0.6f, 1.0f, ridge), 2.0f) * 0.45f;
      image.At(x, y) = Colour(wisp * 0.85f, wisp * 0.95f, wisp);
    }
  }
  // Stars on a jittered lattice, each a small gaussian drawn with wrap-around.
  const int cells = 16;
  const float cell = static_cast<float>(size) / cells;
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      if (Hash(i, j, 404u) > 0.45f) continue;
      const float cx = (static_cast<float>(i) + Hash(i, j, 405u)) * cell;
      const float cy = (static_cast<float>(j) + Hash(i, j, 406u)) * cell;
      const float brightness = 0.25f + 0.35f * Hash(i, j, 407u);
      for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
          const int px = static_cast<int>(std::floor(cx)) + dx;
          const int py = static_cast<int>(std::floor(cy)) + dy;
          const float ox = static_cast<float>(px) + 0.5f - cx;
          const float oy = static_cast<float>(py) + 0.5f - cy;
          const float light = brightness * std::exp(-(ox * ox + oy * oy) / 1.2f);
          Rgba& p = image.At((px + size) % size, (py + size) % size);
          p = Colour(p.r / 255.0f + light, p.g / 255.0f + light, p.b / 255.0f + light);
        }
      }
    }
  }
  return image;
}

std::vector<uint8_t> DrawShineIndices(int frame, int size) {
  // A hot core, a thin ring and rays that turn and flicker from frame to frame; everything fades to
  // clear before the sprite's edge.
  std::vector<uint8_t> indices(static_cast<size_t>(size) * size);
  const float phase = static_cast<float>(frame) / 10.0f * 2.0f * kPi;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float angle = std::atan2(dy, dx);
      const float core = std::exp(-r * r * 40.0f) + 0.5f * std::exp(-r * 6.0f);
      const float ring = 0.55f * std::exp(-std::pow((r - 0.55f) * 22.0f, 2.0f));
      float rays = 0.0f;
      rays += std::pow(std::max(0.0f, std::cos(6.0f * angle + phase)), 12.0f);
      rays += 0.7f * std::pow(std::max(0.0f, std::cos(11.0f * angle - 2.0f * phase)), 20.0f);
      rays += 0.5f * std::pow(std::max(0.0f, std::cos(17.0f * angle + 3.0f * phase + 1.0f)), 30.0f);
      rays *= 0.6f * std::exp(-r * 2.2f) * Smooth(0.05f, 0.2f, r);
      const float fade = 1.0f - Smooth(0.8f, 0.98f, r);
      indices[static_cast<size_t>(y) * size + x] = GlowIndex((core + ring + rays) * fade);
    }
  }
  return indices;
}

std::vector<uint8_t> DrawFlareIndices(int shape, int size) {
  std::vector<uint8_t> indices(static_cast<size_t>(size) * size);
  const float pixel = 2.0f / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (static_cast<float>(x) + 0.5f) / size * 2.0f - 1.0f;
      const float dy = (static_cast<float>(y) + 0.5f) / size * 2.0f - 1.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      float b = 0.0f;
      switch (shape) {
        case 0:  // a disc with a slightly brighter rim
          b = (0.55f + 0.35f * Smooth(0.5f, 0.78f, r)) *
              (1.0f - Smooth(0.8f - pixel, 0.8f + pixel, r));
          break;
        case 1:  // a ring round a hot core: the meteors are drawn with it, and a bare ring
                 // reads as nothing when they are small and moving fast
          b = std::exp(-std::pow((r - 0.7f) / 0.09f, 2.0f)) +
              0.12f * (1.0f - Smooth(0.6f, 0.72f, r)) + 0.95f * std::exp(-r * r * 16.0f);
          break;
        case 2: {  // a hexagon, brighter towards its edge
          const float ax = std::fabs(dx), ay = std::fabs(dy);
          const float hex = std::max(ay, ax * 0.8660254f + ay * 0.5f);
          b = (0.45f + 0.5f * Smooth(0.55f, 0.75f, hex)) *
              (1.0f - Smooth(0.76f - pixel, 0.76f + pixel, hex));
          break;
        }
        case 3: {  // a four-pointed star with a soft core
          const float ax = std::fabs(dx), ay = std::fabs(dy);
          const float arms =
              std::exp(-ax * 28.0f) * (1.0f - ay) + std::exp(-ay * 28.0f) * (1.0f - ax);
          const float diagonal =
              0.4f * std::exp(-std::fabs(ax - ay) * 30.0f) * std::max(0.0f, 1.0f - r * 1.3f);
          b = arms + diagonal + std::exp(-r * r * 30.0f);
          break;
        }
        default:  // a soft dot
          b = std::exp(-r * r * 9.0f);
          break;
      }
      b *= 1.0f - Smooth(0.9f, 0.99f, r);
      indices[static_cast<size_t>(y) * size + x] = GlowIndex(b);
    }
  }
  return indices;
}

void AddSkyContent(ArchiveWriter& archive) {
  archive.Add("pp.dat", EncodeMorphMesh(BuildMorphMeshShape()));
  archive.Add("pcielom.tga", EncodeTga24(DrawChromeMap()));
  archive.Add("pfondo.tga", EncodeTga24(DrawSkyLayer()));
  archive.Add("pfondo2.tga", EncodeTga24(DrawSkyWisps()));
  for (int frame = 0; frame < 10; ++frame) {
    archive.Add("pShine" + std::to_string(frame) + ".pcx",
                EncodePcx8(DrawShineIndices(frame, kShineSize), kShineSize, kShineSize));
  }
  for (int shape = 0; shape < 5; ++shape) {
    archive.Add("pFlare" + std::to_string(shape) + ".pcx",
                EncodePcx8(DrawFlareIndices(shape, kFlareSize), kFlareSize, kFlareSize));
  }
}

}  // namespace content
