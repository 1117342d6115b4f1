#pragma once

#include <string>

#include "platform/drive_device.h"

namespace trax {

// What the device at `path` is, looked at without opening it: its kind by
// stat, and for a block device the vendor, model and serial number its
// sysfs folders hold (a USB drive's serial number sits on the USB device
// above the disk). What the device does not tell stays empty.
DriveDescription DescribeDrivePath(const std::string& path);

// The same from a given sysfs root, for tests: `sys` stands for "/sys".
DriveDescription DescribeDrivePath(const std::string& path, const std::string& sys);

// What sysfs under `sys` tells of the block device MAJOR:MINOR, into `d`
// (whose kind "block" becomes "usb" for a device on a USB bus).
void DescribeBlockNode(unsigned major_number, unsigned minor_number, const std::string& sys,
                       DriveDescription& d);

}  // namespace trax
