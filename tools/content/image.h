// A picture as the content builder draws it: 8-bit RGBA, rows top first, and its file forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct Rgba {
  uint8_t r, g, b, a;
};

class Image {
 public:
  Image(int width, int height, Rgba fill = {0, 0, 0, 255});
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgba& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const Rgba& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  // Alpha-blends c over the pixel with coverage 0..1.
  void Blend(int x, int y, Rgba c, float coverage);

 private:
  int width_;
  int height_;
  std::vector<Rgba> pixels_;
};

// Uncompressed true-colour Targa (type 2), bottom row stored first, no ID field.
std::vector<uint8_t> EncodeTga24(const Image& image);
std::vector<uint8_t> EncodeTga32(const Image& image);
// RGB bytes, rows top first.
std::vector<uint8_t> ToRgb(const Image& image);

// Draws text in the builder's block glyphs, anti-aliased, with its top-left corner at (x, y), each
// glyph cell `scale` pixels; returns the width drawn.
int DrawText(Image& image, const std::string& text, float x, float y, float scale, Rgba color);
int TextWidth(const std::string& text, float scale);

}  // namespace content
