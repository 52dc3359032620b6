#pragma once

#include <cstdint>
#include <vector>

#include "content/archive_writer.h"
#include "content/image.h"

namespace content {

// The sky effect's entries: the morphing body "pp.dat", its chrome map, the two sky layers, the
// ten frames of the sun's shine and the five flare shapes.
void AddSkyContent(ArchiveWriter& archive);

// The body: one closed triangle mesh (a subdivided icosahedron) with several key frames of the
// same topology. Triangles turn counter-clockwise seen from outside, so their cross products
// point outward; edges are the triangles' sides, each once.
struct MorphMeshShape {
  uint32_t frameCount = 0;
  uint32_t vertexCount = 0;
  std::vector<float> positions;  // frameCount · vertexCount · 3
  std::vector<uint32_t> triangles;
  std::vector<uint32_t> edges;
};
MorphMeshShape BuildMorphMeshShape();
std::vector<uint8_t> EncodeMorphMesh(const MorphMeshShape& shape);

// Exposed for the content tests.
Image DrawChromeMap();
Image DrawSkyLayer();
Image DrawSkyWisps();
// Palette indices for the alpha-index loader, rows top first; 0 is clear.
std::vector<uint8_t> DrawShineIndices(int frame, int size);
std::vector<uint8_t> DrawFlareIndices(int shape, int size);
// The index whose texel adds `brightness` (0..1) of its colour at most a quarter through the
// loader's alpha-index conversion and source-alpha blending.
uint8_t GlowIndex(float brightness);

constexpr int kShineSize = 128;
constexpr int kFlareSize = 128;
constexpr int kSkyPictureSize = 256;

}  // namespace content
