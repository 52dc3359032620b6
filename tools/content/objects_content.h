#pragma once

#include <cstdint>
#include <vector>

#include "content/archive_writer.h"
#include "content/image.h"

namespace content {

// The particle effect's entries: its background and the glow sprite.
void AddObjectsContent(ArchiveWriter& archive);

// Exposed for the content tests.
Image DrawObjectsBackground();
// Palette indices, rows top first: 0 at the centre (full glow) to 255 at the rim.
std::vector<uint8_t> DrawParticleIndices(int size);
// An 8-bit run-length PCX picture of one plane, with a grey palette after the marker byte 12.
std::vector<uint8_t> EncodePcx8(const std::vector<uint8_t>& indices, int width, int height);

}  // namespace content
