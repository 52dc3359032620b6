/*
 * Holds pictures as RGBA pixels in one row-by-row array, letters them and turns them into bytes.
 * DrawText samples the glyph grid to find how much of each pixel a letter covers and passes that
 * share to Blend, which mixes the colour in and drops what falls outside the picture. The encoders
 * only read the finished picture: both Targa forms share one routine that walks the rows upwards,
 * while ToRgb walks them downwards.
 */
#include "content/image.h"

#include <algorithm>
#include <cmath>

#include "content/glyphs.h"

namespace content {

Image::Image(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Image::Blend(int x, int y, Rgba c, float coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The colour's own alpha scales the coverage: alpha 128 at coverage 0.5 gives k of about 0.25.
  const float k = std::clamp(coverage * (c.a / 255.0f), 0.0f, 1.0f);
  Rgba& p = At(x, y);
  auto mix = [k](uint8_t dst, uint8_t src) {
    return static_cast<uint8_t>(std::lround(dst + (src - dst) * k));
  };
  p.r = mix(p.r, c.r);
  p.g = mix(p.g, c.g);
  p.b = mix(p.b, c.b);
  // Alpha only moves towards 255, so drawing on a clear pixel at k = 0.5 leaves 128.
  p.a = static_cast<uint8_t>(std::lround(p.a + (255 - p.a) * k));
}

namespace {

std::vector<uint8_t> EncodeTga(const Image& image, int bytesPerPixel) {
  std::vector<uint8_t> out(18, 0);
  // Width and height go in as 16 bits, low byte first, so neither side may exceed 65535.
  out[2] = 2;
  out[12] = static_cast<uint8_t>(image.Width() & 0xFF);
  out[13] = static_cast<uint8_t>(image.Width() >> 8);
  out[14] = static_cast<uint8_t>(image.Height() & 0xFF);
  out[15] = static_cast<uint8_t>(image.Height() >> 8);
  out[16] = static_cast<uint8_t>(bytesPerPixel * 8);
  out[17] = bytesPerPixel == 4 ? 8 : 0;  // alpha bits; origin bottom-left
  out.reserve(out.size() + static_cast<size_t>(image.Width()) * image.Height() * bytesPerPixel);
  // Must agree with the origin bit left clear in byte 17, or the picture shows upside down.
  for (int y = image.Height() - 1; y >= 0; --y) {
    for (int x = 0; x < image.Width(); ++x) {
      const Rgba& p = image.At(x, y);
      out.push_back(p.b);
      out.push_back(p.g);
      out.push_back(p.r);
      if (bytesPerPixel == 4) out.push_back(p.a);
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeTga24(const Image& image) { return EncodeTga(image, 3); }
std::vector<uint8_t> EncodeTga32(const Image& image) { return EncodeTga(image, 4); }

std::vector<uint8_t> ToRgb(const Image& image) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(image.Width()) * image.Height() * 3);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const Rgba& p = image.At(x, y);
      out.insert(out.end(), {p.r, p.g, p.b});
    }
  }
  return out;
}

int TextWidth(const std::string& text, float scale) {
  if (text.empty()) return 0;
  // Each letter advances six cells, and the gap after the last is taken off: three letters at
  // scale 2 give 36 - 2 = 34.
  return static_cast<int>(std::ceil(text.size() * (kGlyphWidth + 1) * scale - scale));
}

int DrawText(Image& image, const std::string& text, float x, float y, float scale, Rgba color) {
  // 4 x 4 samples per pixel give smooth edges at any scale.
  constexpr int kSamples = 4;
  const int width = TextWidth(text, scale);
  const int height = static_cast<int>(std::ceil(kGlyphHeight * scale));
  for (int py = 0; py < height + 1; ++py) {
    for (int px = 0; px < width + 1; ++px) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const float gx = (px + (sx + 0.5f) / kSamples) / scale;
          const float gy = (py + (sy + 0.5f) / kSamples) / scale;
          // At scale 2, pixel 13 samples gx from 6.56 to 6.94, which is cell 1, column 0: the
          // second letter's left edge.
          const int cell = static_cast<int>(gx) / (kGlyphWidth + 1);
          const int column = static_cast<int>(gx) % (kGlyphWidth + 1);
          if (cell < 0 || cell >= static_cast<int>(text.size())) continue;
          if (GlyphCovers(text[cell], column, static_cast<int>(gy))) ++covered;
        }
      }
      if (covered > 0) {
        // The start is cut to whole pixels, so x = 10.7 draws from 10.
        image.Blend(static_cast<int>(x) + px, static_cast<int>(y) + py, color,
                    covered / static_cast<float>(kSamples * kSamples));
      }
    }
  }
  return width;
}

}  // namespace content
