#pragma once

#include "content/archive_writer.h"
#include "content/image.h"

namespace content {

// The blob effects' environment pictures, also the tunnel walls and the deformation textures:
// "bmeta3.tga" liquid metal, "bmeta6.tga" glass. Both tile without a seam in both directions.
void AddBlobsContent(ArchiveWriter& archive);

// Exposed for the content tests.
constexpr int kBlobPictureSize = 256;
Image DrawLiquidMetal();
Image DrawGlass();

}  // namespace content
