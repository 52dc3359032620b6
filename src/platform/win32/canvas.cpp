/*
 * Shapes, text and bitmaps end up as writes into one array of 32-bit pixels, where (x, y) lies at
 * y * width + x. Lines and frames go through Fill, which cuts its rectangle to the clip once and
 * then fills row spans; dotted frames, glyphs and bitmaps go through Pixel, which tests each
 * point. Both rely on SetClip keeping the clip inside the canvas and do not check the picture's
 * bounds themselves. TextWidth and WrapText only measure and split.
 */
#include "platform/win32/canvas.h"

#include <algorithm>

#include "platform/win32/bitmap_font.h"

namespace platform::win32 {

// Negative sizes become 0. The clip and the pixel count use the clamped members, so width_ and
// height_ must stay declared before them.
Canvas::Canvas(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      clip_{0, 0, width_, height_},
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

// Ignores the clip; a point outside the canvas reads as 0.
uint32_t Canvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
}

void Canvas::SetClip(const RECT& clip) {
  clip_ = RECT{std::max<LONG>(clip.left, 0), std::max<LONG>(clip.top, 0),
               std::min<LONG>(clip.right, width_), std::min<LONG>(clip.bottom, height_)};
}

void Canvas::ResetClip() { clip_ = RECT{0, 0, width_, height_}; }

// With the clip starting at 0, x = -3 and width = 10 fill columns 0 to 6. When nothing is left of
// a row, the std::max below makes the span empty instead of reversed.
void Canvas::Fill(int x, int y, int width, int height, uint32_t color) {
  const int left = std::max<int>(x, clip_.left);
  const int top = std::max<int>(y, clip_.top);
  const int right = std::min<int>(x + width, clip_.right);
  const int bottom = std::min<int>(y + height, clip_.bottom);
  for (int row = top; row < bottom; ++row) {
    uint32_t* line = &pixels_[static_cast<size_t>(row) * static_cast<size_t>(width_)];
    std::fill(line + left, line + std::max(left, right), color);
  }
}

void Canvas::Pixel(int x, int y, uint32_t color) {
  if (x < clip_.left || y < clip_.top || x >= clip_.right || y >= clip_.bottom) return;
  pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] = color;
}

void Canvas::HorizontalLine(int x, int y, int length, uint32_t color) {
  Fill(x, y, length, 1, color);
}

void Canvas::VerticalLine(int x, int y, int length, uint32_t color) {
  Fill(x, y, 1, length, color);
}

// The far edges lie inside the size: width 10 at x = 0 puts the right edge in column 9. Corners
// are written twice, harmless because colors are stored, not blended.
void Canvas::Frame(int x, int y, int width, int height, uint32_t color) {
  if (width <= 0 || height <= 0) return;
  HorizontalLine(x, y, width, color);
  HorizontalLine(x, y + height - 1, width, color);
  VerticalLine(x, y, height, color);
  VerticalLine(x + width - 1, y, height, color);
}

void Canvas::DottedFrame(int x, int y, int width, int height, uint32_t color) {
  if (width <= 0 || height <= 0) return;
  for (int i = 0; i < width; i += 2) {
    Pixel(x + i, y, color);
    Pixel(x + i, y + height - 1, color);
  }
  for (int i = 0; i < height; i += 2) {
    Pixel(x, y + i, color);
    Pixel(x + width - 1, y + i, color);
  }
}

void Canvas::Text(int x, int y, std::string_view text, uint32_t color) {
  for (const char c : text) {
    for (int row = 0; row < font::kGlyphRows; ++row) {
      const uint8_t bits = font::GlyphRow(static_cast<unsigned char>(c), row);
      for (int column = 0; column < font::kGlyphWidth; ++column) {
        // Column 0 tests bit 4 and column 4 tests bit 0, so the row 10001 lights both outer
        // columns.
        if ((bits >> (font::kGlyphWidth - 1 - column)) & 1) {
          Pixel(x + column, y + font::kGlyphTop + row, color);
        }
      }
    }
    x += font::kCellWidth;
  }
}

void Canvas::Bitmap(int x, int y, const BitmapResource& bitmap) {
  if (bitmap.rgb == nullptr || bitmap.width <= 0 || bitmap.height <= 0) return;
  for (int row = 0; row < bitmap.height; ++row) {
    for (int column = 0; column < bitmap.width; ++column) {
      // Three bytes per pixel in the order red, green, blue, with no padding between rows; alpha
      // is set to opaque.
      const uint8_t* p =
          bitmap.rgb + (static_cast<size_t>(row) * static_cast<size_t>(bitmap.width) +
                        static_cast<size_t>(column)) *
                           3;
      Pixel(x + column, y + row,
            0xFF000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
    }
  }
}

int TextWidth(std::string_view text) { return static_cast<int>(text.size()) * font::kCellWidth; }

// The lines are views into text, which must outlive them. Empty text gives one empty line, and a
// final line break adds one.
std::vector<std::string_view> WrapText(std::string_view text, int maxColumns) {
  std::vector<std::string_view> lines;
  const size_t width = static_cast<size_t>(std::max(maxColumns, 1));
  size_t start = 0;
  while (start <= text.size()) {
    const size_t newline = text.find('\n', start);
    std::string_view paragraph = text.substr(
        start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    if (paragraph.empty()) lines.push_back(paragraph);
    while (!paragraph.empty()) {
      if (paragraph.size() <= width) {
        lines.push_back(paragraph);
        break;
      }
      // The search includes index width, so a word that exactly fills the line stays whole: "hello
      // world" at 5 columns is cut at index 5 into "hello" and "world". A space at index 0 is
      // refused, since it would yield an empty line.
      size_t cut = paragraph.rfind(' ', width);
      const bool atSpace = cut != std::string_view::npos && cut > 0;
      if (!atSpace) cut = width;
      lines.push_back(paragraph.substr(0, cut));
      paragraph.remove_prefix(cut);
      while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return lines;
}

}  // namespace platform::win32
