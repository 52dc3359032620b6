// Our own 5 x 7 block glyphs for upper-case letters, digits and a little punctuation, for every
// picture the content builder letters (logos, labels, fonts).
#pragma once

#include <cstdint>

namespace content {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;

// Row bits of a glyph, top row first, bit 4 the leftmost column; null for a character without one.
const uint8_t* GlyphRows(char c);

// Whether the glyph of c covers cell (x, y), 0 <= x < 5, 0 <= y < 7.
bool GlyphCovers(char c, int x, int y);

}  // namespace content
