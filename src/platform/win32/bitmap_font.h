// The dialogs' own bitmap font: 5 x 9 glyphs (7 rows above the baseline, 2 below) for the printable
// ASCII characters, in cells of 6 x 12 pixels. Other characters are drawn as '?'.
#pragma once

#include <cstdint>

namespace platform::win32::font {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphRows = 9;
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 12;
constexpr int kGlyphTop = 2;  // empty rows above a glyph in its cell

// Bit 4 is the leftmost column of the row.
uint8_t GlyphRow(unsigned char character, int row);

}  // namespace platform::win32::font
