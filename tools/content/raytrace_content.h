#pragma once

#include <cstdint>
#include <vector>

#include "content/archive_writer.h"
#include "content/image.h"

namespace content {

// The ray-traced scene's entries: the panorama the tracer reads raw, the texture its frames are
// written into, and the camera path.
void AddRayTraceContent(ArchiveWriter& archive);

struct RayCameraKey {
  float yaw;  // degrees; 0 looks along +z, 90 along +x
  float x, y, z;
};

// Exposed for the content tests.
Image DrawRayPanorama();
// An 18-byte Targa header (origin top-left) and the rows top first, as the tracer reads them.
std::vector<uint8_t> EncodeRayPanorama(const Image& panorama);
Image DrawRayTexture();
std::vector<RayCameraKey> RayCameraPath();
std::vector<uint8_t> EncodeRayCameraPath(const std::vector<RayCameraKey>& keys);

}  // namespace content
