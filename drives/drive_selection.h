#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "floppy/drive_device.h"

namespace trax {

// Looks up an environment variable; std::getenv in the program, a map in tests.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The drives of this machine: TRAX_DRIVE_A / TRAX_DRIVE_B, else /dev/fd0 and
// /dev/fd1; what the path is decides the kind of device. Each drive's device
// is made at its first use, once.
std::unique_ptr<DriveSet> MakeSystemDrives(const EnvironmentLookup& environment);

// The path of drive 0 (A:) or 1 (B:): TRAX_DRIVE_A / TRAX_DRIVE_B when set,
// else /dev/fd0 / /dev/fd1. A variable set to the empty string names no
// usable path (the drive is not ready) rather than falling back to the real
// drive, so a script whose variable came out empty never writes a floppy.
// No path for other drive numbers.
std::optional<std::string> DrivePath(uint8_t drive, const EnvironmentLookup& environment);

enum class DriveKind {
  kEmulatedDisk,      // a regular file
  kFloppyController,  // a block device of the Linux floppy driver
  kBlockDevice,       // any other block device (a USB floppy drive)
  kMissing,           // nothing at the path
  kUnusable,          // something that is no disk: a directory, a character device...
};

// The Linux floppy driver's block major number.
inline constexpr unsigned kFloppyMajor = 2;

DriveKind KindOfNode(const struct stat& info);
// By stat, so a symbolic link counts as what it leads to.
DriveKind KindOfPath(const std::string& path);

// The device for the path's kind: the emulated disk, the floppy-controller
// or block device, or one that fails every transfer (0x80 for a missing
// path, 0x20 for one that is no disk).
std::unique_ptr<DriveDevice> MakeDriveDevice(const std::string& path);

// The device of a floppy block device of the Linux floppy driver (major
// number 2) at `path`.
std::unique_ptr<DriveDevice> MakeFloppyControllerDevice(const std::string& path);

// The device of any other block device at `path` (a USB floppy drive):
// logical block access with the geometry taken from the medium's capacity.
std::unique_ptr<DriveDevice> MakeBlockDevice(const std::string& path);

}  // namespace trax
