// Replays a frame trace through our own rasterizer: the buffers as the frame began, then every
// call in order; the picture is the back buffer at `present`. The text is checked line by line
// and the first fault ends the replay with an error that names the line.
#pragma once

#include <string>
#include <string_view>

#include "platform/capture/frame_pixels.h"
#include "platform/gl/renderer.h"

namespace platform::capture {

// Replay at another size: the buffers are resampled and the vertices scaled to it. 0 x 0 keeps the
// trace's own size.
struct ReplaySize {
  int width = 0;
  int height = 0;
};

// Which device draws the replay: our software rasterizer, or the hardware device's OpenGL renderer.
enum class ReplayDevice { kSoftware, kHardware };

struct ReplayResult {
  RgbImage picture;     // the back buffer at `present`
  std::string error;    // empty on success, else "line N: ..."
  gl::Figures figures;  // what the OpenGL renderer did (hardware only)
};

ReplayResult ReplayTraceText(std::string_view text, ReplaySize size = {},
                             ReplayDevice device = ReplayDevice::kSoftware);
ReplayResult ReplayTraceFile(const std::string& path, ReplaySize size = {},
                             ReplayDevice device = ReplayDevice::kSoftware);

}  // namespace platform::capture
