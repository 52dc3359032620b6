// The particle swarm's pictures: a dark nebula that is added under the sprites every frame, and a
// soft round glow stored as palette indices (0 brightest) for the inverting loader.
#include "content/objects_content.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "content/noise.h"

namespace content {
namespace {

constexpr int kParticleSize = 64;

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

constexpr noise::LatticeHash kHash{true, 2654435761u, 2246822519u, 3266489917u,
                                   15,   2246822519u, 13};

float Hash(int x, int y, uint32_t seed) { return noise::Unit<float>(kHash(x, y, seed)); }

float Fbm(float x, float y, uint32_t seed) {
  return noise::Fbm(x, y, seed,
                    noise::FbmShape<float>{.hash = kHash, .octaves = 6, .seedStep = 17u});
}

void PutRun(std::vector<uint8_t>& out, uint8_t value, int count) {
  if (count > 1 || value >= 0xC0) {
    out.push_back(static_cast<uint8_t>(0xC0 | count));
  }
  out.push_back(value);
}

void PutU16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

// Kept dark: it is added over the trail every frame, and the sprites must stay the brightest
// thing on screen.
Image DrawObjectsBackground() {
  constexpr int kSize = 512;
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float u = static_cast<float>(x) / kSize;
      const float v = static_cast<float>(y) / kSize;
      const float cloud = Fbm(u * 4.0f, v * 4.0f, 7u);
      const float veil = Fbm(u * 3.0f + 5.0f, v * 3.0f, 29u);
      const float radial = std::exp(-std::pow(std::hypot(u - 0.5f, v - 0.5f) * 2.2f, 2.0f));
      const float density =
          std::clamp((cloud - 0.35f) * 2.2f, 0.0f, 1.0f) * (0.35f + 0.65f * radial);
      float r = 6.0f + 38.0f * density * veil;
      float g = 4.0f + 14.0f * density + 20.0f * density * (1.0f - veil);
      float b = 14.0f + 46.0f * density;
      // A sparse field of faint stars, each a soft 3 x 3 dot.
      const int cellX = x / 16;
      const int cellY = y / 16;
      if (Hash(cellX, cellY, 101u) > 0.82f) {
        const float starX = cellX * 16 + 2 + Hash(cellX, cellY, 102u) * 12.0f;
        const float starY = cellY * 16 + 2 + Hash(cellX, cellY, 103u) * 12.0f;
        const float d = std::hypot(x - starX, y - starY);
        const float star = std::exp(-d * d * 0.9f) * (25.0f + 40.0f * Hash(cellX, cellY, 104u));
        r += star;
        g += star;
        b += star * 1.1f;
      }
      image.At(x, y) = Rgba{ToByte(r), ToByte(g), ToByte(b), 255};
    }
  }
  return image;
}

std::vector<uint8_t> DrawParticleIndices(int size) {
  std::vector<uint8_t> indices(static_cast<size_t>(size) * size);
  const float centre = (size - 1) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // The few pixels around the exact centre all take the full glow.
      const float r = std::max(0.0f, std::hypot(x - centre, y - centre) / (size * 0.5f) - 0.04f);
      // A bright core in a faint halo, reaching exactly nothing at the rim. The sprites are
      // added, and the contracted swarm stacks dozens of them: a stronger halo melts it into one
      // white lump.
      const float rim = std::clamp(1.0f - r, 0.0f, 1.0f);
      const float glow =
          std::clamp(0.82f * std::exp(-r * r * 20.0f) + 0.18f * rim * rim * rim, 0.0f, 1.0f);
      indices[static_cast<size_t>(y) * size + x] = ToByte(255.0f * (1.0f - glow));
    }
  }
  return indices;
}

std::vector<uint8_t> EncodePcx8(const std::vector<uint8_t>& indices, int width, int height) {
  if (width <= 0 || height <= 0 || width % 2 != 0 ||
      indices.size() != static_cast<size_t>(width) * height) {
    throw std::invalid_argument("PCX pictures need an even width and one index per pixel");
  }
  std::vector<uint8_t> out(128, 0);
  out[0] = 10;  // manufacturer
  out[1] = 5;   // version with a 256-colour palette
  out[2] = 1;   // run-length
  out[3] = 8;   // bits per pixel
  PutU16(out, 8, width - 1);
  PutU16(out, 10, height - 1);
  PutU16(out, 12, 72);
  PutU16(out, 14, 72);
  out[65] = 1;  // planes
  PutU16(out, 66, width);
  PutU16(out, 68, 1);  // palette type: colour
  // Runs stay within a row, as most readers expect.
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = indices.data() + static_cast<size_t>(y) * width;
    int x = 0;
    while (x < width) {
      int run = 1;
      while (x + run < width && run < 63 && row[x + run] == row[x]) ++run;
      PutRun(out, row[x], run);
      x += run;
    }
  }
  out.push_back(12);
  // The inverting loader ignores the palette; it is grey so other viewers show the same glow.
  for (int i = 0; i < 256; ++i) {
    const uint8_t grey = static_cast<uint8_t>(255 - i);
    out.insert(out.end(), {grey, grey, grey});
  }
  return out;
}

void AddObjectsContent(ArchiveWriter& archive) {
  archive.Add("pobjetos.tga", EncodeTga24(DrawObjectsBackground()));
  archive.Add("pparticula.pcx",
              EncodePcx8(DrawParticleIndices(kParticleSize), kParticleSize, kParticleSize));
}

}  // namespace content
