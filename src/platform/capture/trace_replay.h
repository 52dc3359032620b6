// Replays a frame trace through our own rasterizer: the buffers as the frame began, then every
// call in order; the picture is the back buffer at `present`. The text is checked line by line
// and the first fault ends the replay with an error that names the line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/capture/frame_pixels.h"
#include "platform/gl/renderer.h"

namespace platform::capture {

// Replay at another size: the buffers are resampled and the vertices scaled to it. 0 x 0 keeps the
// trace's own size.
struct ReplaySize {
  int width = 0;
  int height = 0;
};

// Which device draws the replay: our software rasterizer, or the hardware device's OpenGL renderer
// (which keeps the buffers on the GPU and reads the picture back at `present`).
enum class ReplayDevice { kSoftware, kHardware };

struct ReplayResult {
  RgbImage picture;                 // the back buffer at `present`
  std::string error;                // empty on success, else "line N: ..."
  std::vector<double> drawSeconds;  // per repeat: drawing the frame, reading the trace excluded
  gl::Figures figures;              // the hardware device's work for one drawing of the frame
};

// repeat: draw the frame this many times (at least once); the picture is the last one's.
ReplayResult ReplayTraceText(std::string_view text, ReplaySize size = {}, int repeat = 1,
                             ReplayDevice device = ReplayDevice::kSoftware);
ReplayResult ReplayTraceFile(const std::string& path, ReplaySize size = {}, int repeat = 1,
                             ReplayDevice device = ReplayDevice::kSoftware);

}  // namespace platform::capture
