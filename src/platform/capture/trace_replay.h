// Replays a frame trace through our own rasterizer: the buffers as the frame began, then every
// call in order; the picture is the back buffer at `present`. The text is checked line by line
// and the first fault ends the replay with an error that names the line.
#pragma once

#include <string>
#include <string_view>

#include "platform/capture/frame_pixels.h"

namespace platform::capture {

// Replay at another size: the buffers are resampled and the vertices scaled to it. 0 x 0 keeps the
// trace's own size.
struct ReplaySize {
  int width = 0;
  int height = 0;
};

struct ReplayResult {
  RgbImage picture;   // the back buffer at `present`
  std::string error;  // empty on success, else "line N: ..."
};

ReplayResult ReplayTraceText(std::string_view text, ReplaySize size = {});
ReplayResult ReplayTraceFile(const std::string& path, ReplaySize size = {});

}  // namespace platform::capture
