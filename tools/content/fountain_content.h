#pragma once

#include <cstdint>
#include <vector>

#include "content/archive_writer.h"
#include "content/image.h"

namespace content {

// The fountain effect's entries: the letter bitmap of its soft words, the sky seen in the water
// and the pool's stone.
void AddFountainContent(ArchiveWriter& archive);

// Exposed for the content tests.
// 208 x 12, letters A to Z eight pixels apart: black where a letter is set, white elsewhere.
Image DrawFountainFont();
Image DrawWaterSky();
// 512 x 512: the basin's floor, its coping and the paving round it.
Image DrawPoolStone();
// The pool picture spans 2.3 times the water's side, centred on it: the water's rim lies 0.217 of
// the picture from its middle (along u or v), the banks' outer edge 0.359. Inside the rim lies
// the basin's tiled floor, then a band of pale coping kCopingWidth wide, then the paving, lit out
// to kBankFadeFrom and black from kBankEdge.
constexpr float kPoolRim = 0.5f / 2.3f;
constexpr float kCopingWidth = 0.03f;
constexpr float kBankFadeFrom = 0.26f;
constexpr float kBankEdge = 0.35f;
// A 24-bit Targa whose pixel rows are stored from the top, so the bytes after the 18-byte header
// read as rows from the top.
std::vector<uint8_t> EncodeTopDownTga24(const Image& image);

}  // namespace content
