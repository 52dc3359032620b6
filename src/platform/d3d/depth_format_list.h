// A display may list depth formats of its own (a test display listing stencil formats first, say);
// without this, both device kinds offer 24-bit then 16-bit pure depth.
#pragma once

#include <vector>

#include "platform/d3d/d3d_types.h"

namespace platform::d3d {

class DepthFormatList {
 public:
  virtual ~DepthFormatList() = default;
  virtual std::vector<DDPIXELFORMAT> DepthFormats(bool hardwareKind) = 0;
};

}  // namespace platform::d3d
