// The fountain's pictures: block letters for the soft words, a sky dome to mirror in the water and
// paving stones for the basin.
#include "content/fountain_content.h"

#include <algorithm>
#include <cmath>

#include "content/glyphs.h"
#include "content/noise.h"

namespace content {
namespace {

constexpr int kFontCellWidth = 8;
constexpr int kFontHeight = 12;
constexpr int kGlyphLeft = 1;
constexpr int kGlyphTop = 2;

float Smoothstep(float edge0, float edge1, float x) { return noise::Smoothstep(edge0, edge1, x); }

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

uint32_t Hash(int x, int y, uint32_t seed) { return noise::kSumHash(x, y, seed); }

float HashUnit(int x, int y, uint32_t seed) { return noise::Unit<float>(Hash(x, y, seed)); }

struct Rgb {
  float r = 0.0f, g = 0.0f, b = 0.0f;
};

float Fbm(float x, float y, uint32_t seed, int period) {
  return noise::Fbm(x, y, seed,
                    noise::FbmShape<float>{.octaves = 5, .periodX = period, .periodY = period});
}

}  // namespace

Image DrawFountainFont() {
  Image font(26 * kFontCellWidth, kFontHeight, Rgba{255, 255, 255, 255});
  auto set = [&](int letter, int x, int y) {
    return x >= 0 && y >= 0 && x < kGlyphWidth && y < kGlyphHeight &&
           font.At(letter * kFontCellWidth + kGlyphLeft + x, kGlyphTop + y).r == 0;
  };
  for (int letter = 0; letter < 26; ++letter) {
    const char c = static_cast<char>('A' + letter);
    for (int y = 0; y < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        if (GlyphCovers(c, x, y))
          font.At(letter * kFontCellWidth + kGlyphLeft + x, kGlyphTop + y) = Rgba{0, 0, 0, 255};
      }
    }
    // Each set pixel becomes a soft cube, and cubes that meet only at an edge fall apart:
    // where a diagonal stroke steps from one pixel to the next, fill the corner between them.
    for (int y = 0; y + 1 < kGlyphHeight; ++y) {
      for (int x = 0; x < kGlyphWidth; ++x) {
        for (int dx : {-1, 1}) {
          if (set(letter, x, y) && set(letter, x + dx, y + 1) && !set(letter, x + dx, y) &&
              !set(letter, x, y + 1)) {
            font.At(letter * kFontCellWidth + kGlyphLeft + x, kGlyphTop + y + 1) =
                Rgba{0, 0, 0, 255};
          }
        }
      }
    }
  }
  return font;
}

// Seen from below: the zenith in the middle, the horizon at the rim, a low sun to one side and
// drifting clouds. The water adds it to its own blue light and to the stone beneath, so it is a
// dark sky whose clouds and sun, not its ground, make the reflection.
Image DrawWaterSky() {
  constexpr int kSize = 256;
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / kSize * 2.0f - 1.0f;
      const float v = (static_cast<float>(y) + 0.5f) / kSize * 2.0f - 1.0f;
      const float rim = std::min(1.0f, std::hypot(u, v));
      float r = 0.0f + 14.0f * rim * rim;
      float g = 10.0f + 30.0f * rim * rim;
      float b = 16.0f + 30.0f * rim;
      const float sun =
          std::exp(-(std::pow((u - 0.45f) * 5.0f, 2.0f) + std::pow((v + 0.35f) * 5.0f, 2.0f)));
      r += 200.0f * sun;
      g += 170.0f * sun;
      b += 90.0f * sun;
      const float cloud = Smoothstep(0.5f, 0.7f, Fbm(u * 3.0f + 7.0f, v * 3.0f + 7.0f, 5u, 64));
      r += (150.0f - r) * cloud * 0.7f;
      g += (165.0f - g) * cloud * 0.7f;
      b += (175.0f - b) * cloud * 0.7f;
      image.At(x, y) = Rgba{ToByte(r), ToByte(g), ToByte(b), 255};
    }
  }
  return image;
}

namespace {

// The stone picture in world units: the effect maps it over 2.3 times the water's 50 units.
constexpr float kPictureSpan = 115.0f;
constexpr float kRim = kPoolRim;

// Irregular paving stones: the nearest of a jittered grid of seeds picks the stone, the distance
// to the second nearest draws the mortar, and noise weathers each face.
Rgb Paving(float px, float py, int cells) {
  const int cx = static_cast<int>(std::floor(px));
  const int cy = static_cast<int>(std::floor(py));
  float nearest = 1e9f;
  float second = 1e9f;
  uint32_t stone = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const int gx = ((cx + dx) % cells + cells) % cells;
      const int gy = ((cy + dy) % cells + cells) % cells;
      const float sx = static_cast<float>(cx + dx) + 0.2f + 0.6f * HashUnit(gx, gy, 21u);
      const float sy = static_cast<float>(cy + dy) + 0.2f + 0.6f * HashUnit(gx, gy, 22u);
      const float d = std::hypot(px - sx, py - sy);
      if (d < nearest) {
        second = nearest;
        nearest = d;
        stone = Hash(gx, gy, 23u);
      } else if (d < second) {
        second = d;
      }
    }
  }
  const float edge = second - nearest;  // 0 on the mortar line
  const float face = Smoothstep(0.04f, 0.12f, edge);
  const float tint = static_cast<float>(stone & 0xFFu) / 255.0f;
  const float grain = Fbm(px * 2.0f, py * 2.0f, 31u, cells * 2);
  const float base = 44.0f + 30.0f * tint + 36.0f * (grain - 0.5f);
  // Bevelled edges catch light on one side.
  const float bevel = (1.0f - Smoothstep(0.12f, 0.3f, edge)) * face * 18.0f;
  return {(base + 12.0f + bevel) * face + 30.0f * (1.0f - face),
          (base + 4.0f + bevel) * face + 27.0f * (1.0f - face),
          (base - 10.0f + bevel) * face + 24.0f * (1.0f - face)};
}

// The coping round the water: pale slabs with a rounded top, darker where the water wets their
// inner edge and in the joints. across runs 0 at the water to 1 at the paving, along the rim in
// world units.
Rgb Coping(float across, float along, float wx, float wy) {
  const float slab = std::floor(along / 7.0f);
  const float joint = std::fabs(along - (slab + 0.5f) * 7.0f) / 3.5f;  // 1 at a joint
  const float tint = HashUnit(static_cast<int>(slab), 0, 41u);
  const float grain = Fbm(wx * 0.5f, wy * 0.5f, 43u, 0);
  // Lit most on the rounded top, a little past the middle of the band.
  const float crown = 1.0f - 0.35f * std::pow((across - 0.45f) / 0.55f, 2.0f);
  const float wet = Smoothstep(0.0f, 0.16f, across);
  const float mortar = Smoothstep(1.0f, 0.93f, joint) * Smoothstep(1.0f, 0.9f, across);
  const float light = (0.8f + 0.15f * tint + 0.35f * (grain - 0.5f)) * crown *
                      (0.45f + 0.55f * wet) * (0.55f + 0.45f * mortar);
  return {168.0f * light, 158.0f * light, 136.0f * light};
}

// The basin's floor under the water: small blue-green tiles, darker where the floor slopes down
// towards the deep middle, with the light the ripples focus drawn over the shallow part and the
// coping's shadow along the rim.
Rgb BasinFloor(float wx, float wy, float depth, float fromRim) {
  constexpr float kTile = 2.5f;
  const float tx = wx / kTile, ty = wy / kTile;
  const float gx = std::fabs(tx - std::floor(tx) - 0.5f),
              gy = std::fabs(ty - std::floor(ty) - 0.5f);
  const float grout = Smoothstep(0.5f, 0.42f, std::max(gx, gy));
  const float tint =
      HashUnit(static_cast<int>(std::floor(tx)), static_cast<int>(std::floor(ty)), 51u);
  const float shallow = 1.0f - depth;  // 1 at the rim, 0 in the middle
  const float light = (0.3f + 0.7f * shallow * shallow) * (0.9f + 0.2f * tint) *
                      (0.6f + 0.4f * grout) * (0.55f + 0.45f * Smoothstep(0.0f, 1.2f, fromRim));
  const float ridge =
      1.0f - std::fabs(2.0f * Fbm(wx * 0.22f + 3.0f, wy * 0.22f + 3.0f, 53u, 0) - 1.0f);
  const float caustic = std::pow(ridge, 12.0f) * (0.3f + 0.7f * shallow);
  return {10.0f + 30.0f * light + 30.0f * caustic, 22.0f + 55.0f * light + 40.0f * caustic,
          34.0f + 60.0f * light + 40.0f * caustic};
}

}  // namespace

Image DrawPoolStone() {
  constexpr int kSize = 512;
  // The basin spans less than half the picture: many small stones, not a few slabs.
  constexpr int kCells = 48;
  constexpr float kCell = static_cast<float>(kSize) / kCells;
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float fx = (static_cast<float>(x) + 0.5f) / kSize - 0.5f;
      const float fy = (static_cast<float>(y) + 0.5f) / kSize - 0.5f;
      const float fromMiddle = std::max(std::fabs(fx), std::fabs(fy));
      const float wx = fx * kPictureSpan, wy = fy * kPictureSpan;
      Rgb c;
      if (fromMiddle < kRim) {
        c = BasinFloor(wx, wy, 1.0f - fromMiddle / kRim, (kRim - fromMiddle) * kPictureSpan);
      } else if (fromMiddle < kRim + kCopingWidth) {
        // Along the rim: round the square, so the slabs' joints turn the corners.
        const float along = std::fabs(fx) >= std::fabs(fy) ? wy + (fx > 0 ? 0.0f : 200.0f)
                                                           : wx + (fy > 0 ? 400.0f : 600.0f);
        c = Coping((fromMiddle - kRim) / kCopingWidth, along, wx, wy);
      } else {
        c = Paving((static_cast<float>(x) + 0.5f) / kCell, (static_cast<float>(y) + 0.5f) / kCell,
                   kCells);
        // The banks end in the dark: beyond them nothing is drawn, so their outer stones fade
        // to black and the empty corners of a low or wide view read as the night around it.
        const float lit = 1.0f - Smoothstep(kBankFadeFrom, kBankEdge, fromMiddle);
        c = {c.r * lit, c.g * lit, c.b * lit};
      }
      image.At(x, y) = Rgba{ToByte(c.r), ToByte(c.g), ToByte(c.b), 255};
    }
  }
  return image;
}

std::vector<uint8_t> EncodeTopDownTga24(const Image& image) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = static_cast<uint8_t>(image.Width() & 0xFF);
  out[13] = static_cast<uint8_t>(image.Width() >> 8);
  out[14] = static_cast<uint8_t>(image.Height() & 0xFF);
  out[15] = static_cast<uint8_t>(image.Height() >> 8);
  out[16] = 24;
  out[17] = 0x20;  // first row at the top
  out.reserve(18 + static_cast<size_t>(image.Width()) * image.Height() * 3);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const Rgba& p = image.At(x, y);
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
    }
  }
  return out;
}

void AddFountainContent(ArchiveWriter& archive) {
  archive.Add("pfuenteagua.tga", EncodeTopDownTga24(DrawFountainFont()));
  archive.Add("pcielo.tga", EncodeTga24(DrawWaterSky()));
  archive.Add("psuelo.tga", EncodeTga24(DrawPoolStone()));
}

}  // namespace content
