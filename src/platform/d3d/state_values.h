// Which values of the render and texture-stage states the device implements. A value it does not
// implement is refused (DDERR_INVALIDPARAMS, one line on standard error) rather than drawn as
// something else.
#pragma once

#include "platform/d3d/d3d_types.h"

namespace platform::d3d {

// True when the device draws this value of the state as asked. On/off states take any value
// (nonzero is on).
bool ImplementsRenderState(D3DRENDERSTATETYPE which, DWORD value);
bool ImplementsStageState(D3DTEXTURESTAGESTATETYPE which, DWORD value);

// Say on standard error that the device refused a call, once for each distinct call (a frame loop
// repeating it does not flood the output).
void ReportRefusedRenderState(D3DRENDERSTATETYPE which, DWORD value);
void ReportRefusedStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE which, DWORD value);

}  // namespace platform::d3d
