/*
 * Builds the concrete drive devices and hands them out as owned DriveDevice pointers, so callers
 * need neither concrete class's header.
 */
#include "platform/linux_devices.h"

#include "platform/block_device.h"
#include "platform/floppy_controller_device.h"

namespace trax {

std::unique_ptr<DriveDevice> MakeFloppyControllerDevice(const std::string& path) {
  return std::make_unique<FloppyControllerDevice>(path);
}

std::unique_ptr<DriveDevice> MakeBlockDevice(const std::string& path) {
  return std::make_unique<BlockDevice>(path);
}

}  // namespace trax
