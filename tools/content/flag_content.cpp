// The flag effect's pictures and text: the group's emblem on cloth, an outlined 6 x 5 letter grid,
// a dusk sky behind the flag, and the lines that fall beside it.
#include "content/flag_content.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/glyphs.h"
#include "content/noise.h"

namespace content {
namespace {

float Smoothstep(float edge0, float edge1, float x) { return noise::Smoothstep(edge0, edge1, x); }

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); }

// Smooth value noise on a lattice hashed from the cell's corners, summed over octaves that grow
// by a little more than two; the same inputs give the same picture everywhere.
float Fbm(float x, float y, uint32_t seed) {
  return noise::Fbm(x, y, seed, noise::FbmShape<float>{.octaves = 5, .lacunarity = 2.03f});
}

// The emblem as it should read on screen: the pole on the left, a star in a ring in the middle.
Image DrawEmblemAsSeen(int size) {
  Image image(size, size);
  const float centre = (size - 1) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      // Deep blue cloth, a little lighter towards the top, with a fine weave.
      const float shade = 1.0f - 0.35f * fy / size;
      const float weave = 0.94f + 0.06f * std::sin(fx * 1.7f) * std::sin(fy * 1.7f);
      float r = 18.0f * shade * weave;
      float g = 36.0f * shade * weave;
      float b = 112.0f * shade * weave;
      // A gold band inside the hem and a gold ring around the name.
      const float edge = std::min(std::min(fx, fy), std::min(size - 1 - fx, size - 1 - fy));
      const float band = Smoothstep(7.0f, 8.5f, edge) * (1.0f - Smoothstep(13.5f, 15.0f, edge));
      const float radius = std::hypot(fx - centre, fy - centre);
      const float ring = 1.0f - Smoothstep(3.0f, 4.5f, std::fabs(radius - size * 0.4f));
      const float gold = std::max(band, ring);
      r += (226.0f - r) * gold;
      g += (176.0f - g) * gold;
      b += (58.0f - b) * gold;
      // A soft red sun inside the ring.
      const float disc = 1.0f - Smoothstep(size * 0.3f, size * 0.36f, radius);
      r += (150.0f - r) * disc * 0.55f;
      g += (20.0f - g) * disc * 0.55f;
      b += (40.0f - b) * disc * 0.55f;
      // An eight-pointed pale gold star on the sun, with a dark edge: the banner carries a sign,
      // not a name, so the falling credits' title is the only "ZORVAK" and reads over it.
      const float theta = std::atan2(fy - centre, fx - centre);
      const float spike = std::pow(std::fabs(std::cos(4.0f * theta)), 6.0f);
      const float starRadius = size * (0.07f + 0.19f * spike);
      const float outline = 1.0f - Smoothstep(starRadius + 0.5f, starRadius + 3.0f, radius);
      const float star = 1.0f - Smoothstep(starRadius - 1.5f, starRadius + 0.5f, radius);
      r *= 1.0f - 0.6f * outline;
      g *= 1.0f - 0.6f * outline;
      b *= 1.0f - 0.6f * outline;
      r += (255.0f - r) * star;
      g += (232.0f - g) * star;
      b += (160.0f - b) * star;
      image.At(x, y) = Rgba{ToByte(r), ToByte(g), ToByte(b), 255};
    }
  }
  return image;
}

// Coverage of glyph c in a box of w x h pixels at pixel (px, py) of the box, 4 x 4 samples.
float GlyphCoverage(char c, float px, float py, float w, float h) {
  constexpr int kSamples = 4;
  int covered = 0;
  for (int sy = 0; sy < kSamples; ++sy) {
    for (int sx = 0; sx < kSamples; ++sx) {
      const float gx = (px + (sx + 0.5f) / kSamples) / w * kGlyphWidth;
      const float gy = (py + (sy + 0.5f) / kSamples) / h * kGlyphHeight;
      if (gx < 0 || gy < 0 || gx >= kGlyphWidth || gy >= kGlyphHeight) continue;
      if (GlyphCovers(c, static_cast<int>(gx), static_cast<int>(gy))) ++covered;
    }
  }
  return static_cast<float>(covered) / (kSamples * kSamples);
}

}  // namespace

// The cloth maps u down the screen and v across it, so the picture is the emblem transposed.
Image DrawFlag() {
  constexpr int kSize = 256;
  const Image seen = DrawEmblemAsSeen(kSize);
  Image flag(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) flag.At(x, y) = seen.At(y, x);
  }
  return flag;
}

Image DrawFlagFont() {
  constexpr int kWidth = 512;
  constexpr int kHeight = 256;
  constexpr int kRows = 5;
  constexpr int kColumns = 6;
  constexpr int kOutline = 3;
  const float cellW = static_cast<float>(kWidth) / kColumns;
  const float cellH = static_cast<float>(kHeight) / kRows;
  const float boxW = cellW * 0.72f;
  const float boxH = cellH * 0.78f;

  std::vector<float> letter(static_cast<size_t>(kWidth) * kHeight, 0.0f);
  std::vector<float> shade(letter.size(), 0.0f);  // 0 at the glyph's top, 1 at its bottom
  for (int cell = 0; cell < 26; ++cell) {
    const char c = static_cast<char>('A' + cell);
    const float left = (cell % kColumns) * cellW + (cellW - boxW) / 2;
    const float top = (cell / kColumns) * cellH + (cellH - boxH) / 2;
    for (int y = static_cast<int>(top) - 1; y <= static_cast<int>(top + boxH) + 1; ++y) {
      for (int x = static_cast<int>(left) - 1; x <= static_cast<int>(left + boxW) + 1; ++x) {
        const size_t at = static_cast<size_t>(y) * kWidth + x;
        letter[at] = GlyphCoverage(c, x - left, y - top, boxW, boxH);
        shade[at] = std::clamp((y - top) / boxH, 0.0f, 1.0f);
      }
    }
  }

  Image font(kWidth, kHeight, Rgba{0, 0, 0, 0});
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float own = letter[static_cast<size_t>(y) * kWidth + x];
      // A dark rim around each letter keeps it readable over light and dark backgrounds alike.
      float rim = 0.0f;
      for (int dy = -kOutline; dy <= kOutline; ++dy) {
        for (int dx = -kOutline; dx <= kOutline; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight) continue;
          const float fall =
              1.0f - std::hypot(static_cast<float>(dx), static_cast<float>(dy)) / (kOutline + 0.8f);
          if (fall > 0.0f)
            rim = std::max(rim, letter[static_cast<size_t>(ny) * kWidth + nx] * fall);
        }
      }
      const float alpha = std::max(own, rim * 0.8f);
      if (alpha <= 0.0f) continue;
      const float t = shade[static_cast<size_t>(y) * kWidth + x];
      const float k = own / alpha;  // share of the letter's own colour over the dark rim
      font.At(x, y) = Rgba{ToByte(255.0f * k), ToByte((250.0f - 30.0f * t) * k),
                           ToByte((235.0f - 120.0f * t) * k), ToByte(alpha * 255.0f)};
    }
  }
  return font;
}

Image DrawFlagBackground() {
  constexpr int kSize = 512;
  Image image(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float u = static_cast<float>(x) / kSize;
      const float v = static_cast<float>(y) / kSize;
      // Dusk: indigo above, a warm glow low on the right where the text falls.
      float r = 24.0f + 150.0f * v * v;
      float g = 18.0f + 60.0f * v * v;
      float b = 70.0f + 30.0f * (1.0f - v);
      const float glow =
          std::exp(-(std::pow((u - 0.75f) * 2.2f, 2.0f) + std::pow((v - 0.92f) * 3.0f, 2.0f)));
      r += 90.0f * glow;
      g += 50.0f * glow;
      b += 10.0f * glow;
      // Soft clouds drifting across, lit from below.
      const float cloud = Smoothstep(0.45f, 0.8f, Fbm(u * 5.0f, v * 9.0f, 11u));
      r += (200.0f - r) * cloud * 0.35f * (0.4f + v);
      g += (120.0f - g) * cloud * 0.35f * (0.4f + v);
      b += (150.0f - b) * cloud * 0.30f;
      const float vignette = 1.0f - 0.35f * std::pow(std::hypot(u - 0.5f, v - 0.5f) * 1.4f, 2.0f);
      image.At(x, y) = Rgba{ToByte(r * vignette), ToByte(g * vignette), ToByte(b * vignette), 255};
    }
  }
  return image;
}

std::vector<std::string> FlagTextLines() {
  // Few and short lines: they fall at about 0.13 of the screen's half height a second, and the
  // title starts 0.3 higher for every line, so with five it comes on screen a few seconds before
  // the flag leaves and lands on the pile. Many or long lines jam into a pile at the top edge
  // instead, the title above it unseen.
  return {"ZORVAK", "PRESENTS", "A DEMO", "IN TEN SCENES", "MADE IN HOUSE"};
}

std::string FlagTextFile() {
  const std::vector<std::string> lines = FlagTextLines();
  std::string text = std::to_string(lines.size()) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void AddFlagContent(ArchiveWriter& archive) {
  archive.Add("pbandera.tga", EncodeTga24(DrawFlag()));
  archive.Add("pfuente.tga", EncodeTga32(DrawFlagFont()));
  archive.Add("pfondobandera.tga", EncodeTga24(DrawFlagBackground()));
  const std::string text = FlagTextFile();
  archive.Add("parchivo.txt", {text.begin(), text.end()});
}

}  // namespace content
