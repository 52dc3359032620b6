// A 32-bit picture (0xAARRGGBB, rows top first) that dialogs are drawn into, with the few drawing
// operations they need. Everything is clipped to the canvas and to the current clip rectangle.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/win32/resources.h"
#include "platform/win32/win32.h"

namespace platform::win32 {

class Canvas {
 public:
  Canvas(int width, int height, uint32_t fill);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const uint32_t* Pixels() const { return pixels_.data(); }
  uint32_t At(int x, int y) const;

  // Right and bottom edges are exclusive.
  void SetClip(const RECT& clip);
  void ResetClip();

  void Fill(int x, int y, int width, int height, uint32_t color);
  void Pixel(int x, int y, uint32_t color);
  void HorizontalLine(int x, int y, int length, uint32_t color);
  void VerticalLine(int x, int y, int length, uint32_t color);
  void Frame(int x, int y, int width, int height, uint32_t color);
  // Every other pixel, as keyboard focus is marked.
  void DottedFrame(int x, int y, int width, int height, uint32_t color);
  // Text in the built-in font, its cell's top-left corner at (x, y).
  void Text(int x, int y, std::string_view text, uint32_t color);
  void Bitmap(int x, int y, const BitmapResource& bitmap);

 private:
  int width_;
  int height_;
  RECT clip_;
  std::vector<uint32_t> pixels_;
};

int TextWidth(std::string_view text);
// Breaks text into lines of at most maxColumns characters: at explicit line breaks, else between
// words; a word longer than a line is cut.
std::vector<std::string_view> WrapText(std::string_view text, int maxColumns);

}  // namespace platform::win32
