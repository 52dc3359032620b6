// A copy of everything a device keeps between draws: render states, texture-stage states and the
// bound textures. Taken before drawing something the demo must not see (an on-screen overlay), or
// at the end of start-up to begin the run again from there.
#pragma once

#include <memory>

#include "platform/d3d/d3d.h"

namespace platform::d3d {

class DeviceStateBlock;

// nullptr when the device is not one of ours.
std::shared_ptr<DeviceStateBlock> CaptureDeviceState(IDirect3DDevice3* device);
// Puts the device back as it was when the block was taken. False when the block or the device
// does not fit.
bool RestoreDeviceState(IDirect3DDevice3* device, const DeviceStateBlock* block);

}  // namespace platform::d3d
