/*
 * Paints the icon from formulas scaled to the requested size, and saves images as PNG through
 * libpng. DrawProgramIcon works from back to front in one image: the rounded ground, the letter's
 * dark shadow, then the gold letter. WritePng does not depend on it and works from the Image it is
 * given.
 */
#include "content/program_icon.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace content {

Image DrawProgramIcon(int size) {
  Image image(size, size, Rgba{0, 0, 0, 0});
  const float radius = size * 0.18f;  // corner rounding
  const float half = size * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Distance outside the rounded square, for an anti-aliased edge.
      const float qx = std::max(std::fabs(x + 0.5f - half) - (half - radius), 0.0f);
      const float qy = std::max(std::fabs(y + 0.5f - half) - (half - radius), 0.0f);
      // Negative inside the shape and positive outside; beside a straight edge only one of qx and
      // qy counts, at a corner both do.
      const float outside = std::sqrt(qx * qx + qy * qy) - radius;
      // The edge fades over one pixel: a pixel centre exactly on the outline gets 0.5, one half a
      // pixel outside gets 0.
      const float coverage = std::clamp(0.5f - outside, 0.0f, 1.0f);
      if (coverage <= 0.0f) continue;
      // Runs from 0 on the top row to 1 on the bottom row, so the size must be at least 2.
      const float t = y / static_cast<float>(size - 1);
      const float dx = (x - half) / half;
      const float glow = std::exp(-dx * dx * 2.0f) * std::exp(-std::pow((t - 0.5f) * 2.5f, 2.0f));
      image.At(x, y) =
          Rgba{static_cast<uint8_t>(18 + 70 * t + 90 * glow),
               static_cast<uint8_t>(14 + 10 * t + 60 * glow),
               static_cast<uint8_t>(60 + 60 * t + 80 * glow), static_cast<uint8_t>(255 * coverage)};
    }
  }
  // One glyph cell of the block font is 5 x 7 units: the letter fills about two thirds.
  const float scale = size * 0.62f / 7.0f;
  const std::string letter = "Z";
  const float x = (size - TextWidth(letter, scale)) / 2.0f;
  const float y = (size - 7.0f * scale) / 2.0f;
  DrawText(image, letter, x + scale * 0.4f, y + scale * 0.4f, scale, Rgba{0, 0, 20, 180});
  // DrawText takes a single colour, so the letter is drawn here only for its alpha, which then
  // weights a gold that changes by row.
  Image mask(size, size, Rgba{0, 0, 0, 0});
  DrawText(mask, letter, x, y, scale, Rgba{255, 255, 255, 255});
  for (int py = 0; py < size; ++py) {
    // Runs from 0 to 1 down the letter; halfway, green is 180 and blue 80. Rows beyond the letter
    // leave that range, and the clamps keep their colours valid.
    const float t = (py - y) / (7 * scale);
    const Rgba gold{255, static_cast<uint8_t>(std::clamp(235 - 110 * t, 90.0f, 235.0f)),
                    static_cast<uint8_t>(std::clamp(150 - 140 * t, 10.0f, 150.0f)), 255};
    for (int px = 0; px < size; ++px) {
      const float coverage = mask.At(px, py).a / 255.0f;
      if (coverage > 0) image.Blend(px, py, gold, coverage);
    }
  }
  return image;
}

bool WritePng(const std::string& path, const Image& image) {
  std::vector<uint8_t> rgba;
  rgba.reserve(static_cast<size_t>(image.Width()) * image.Height() * 4);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const Rgba& p = image.At(x, y);
      rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
    }
  }
  // Zeroed first because libpng expects its internal pointer to be null before the write.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.Width());
  png.height = static_cast<png_uint_32>(image.Height());
  png.format = PNG_FORMAT_RGBA;
  const int written =
      png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), image.Width() * 4, nullptr);
  png_image_free(&png);
  return written != 0;
}

}  // namespace content
