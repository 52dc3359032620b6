/*
 * Copies a device's kept state into a shared block and puts it back later; both entry points first
 * cast to our Device, so a null or foreign device is turned down before any state moves.
 */
#include "platform/d3d/state_block.h"

#include "platform/d3d/device.h"

namespace platform::d3d {

class DeviceStateBlock {
 public:
  ~DeviceStateBlock() {
    // The block's hold on the captured textures ends with its last shared_ptr.
    for (Surface*& texture : kept.textures) ReleaseHeld(texture);
  }
  Device::KeptState kept;
};

std::shared_ptr<DeviceStateBlock> CaptureDeviceState(IDirect3DDevice3* device) {
  auto* ours = dynamic_cast<Device*>(device);
  if (ours == nullptr) return nullptr;
  auto block = std::make_shared<DeviceStateBlock>();
  ours->CaptureState(block->kept);
  return block;
}

bool RestoreDeviceState(IDirect3DDevice3* device, const DeviceStateBlock* block) {
  auto* ours = dynamic_cast<Device*>(device);
  if (ours == nullptr || block == nullptr) return false;
  ours->RestoreState(block->kept);
  return true;
}

}  // namespace platform::d3d
