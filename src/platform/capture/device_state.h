// How the device applies a render state to its state block, for the tracer's copy of the state
// and the replayer's: WRAPU and WRAPV are the two bits of WRAP0 under other names, and the legacy
// texture-map blend sets stage 0's states.
#pragma once

#include "platform/raster/raster.h"

namespace platform::capture {

void ApplyRenderState(raster::DrawState& state, D3DRENDERSTATETYPE which, DWORD value);

}  // namespace platform::capture
