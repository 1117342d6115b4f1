#pragma once

#include <memory>
#include <string>

#include "floppy/drive_device.h"

namespace trax {

// The device of a floppy block device of the Linux floppy driver (major
// number 2) at `path`.
std::unique_ptr<DriveDevice> MakeFloppyControllerDevice(const std::string& path);

// The device of any other block device at `path` (a USB floppy drive):
// logical block access with the geometry taken from the medium's capacity.
std::unique_ptr<DriveDevice> MakeBlockDevice(const std::string& path);

}  // namespace trax
