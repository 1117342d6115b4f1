#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "drives/bad_sectors.h"
#include "platform/console.h"
#include "platform/drive_device.h"

namespace trax {

// Looks up an environment variable; std::getenv in the program, a map in tests.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The drives of this machine: TRAX_DRIVE_A / TRAX_DRIVE_B, else /dev/fd0 and
// /dev/fd1; what the path is decides the kind of device. Each drive's device
// is made at its first use, once. With `diagnostics`, a failed attempt's
// problem and an emulated disk of another size than the image written onto
// it are said on its standard error, under the name `program`, with the path
// tried and where it came from.
std::unique_ptr<DriveSet> MakeSystemDrives(const EnvironmentLookup& environment,
                                           Console* diagnostics = nullptr,
                                           std::string program = "trax");

// The path of drive 0 (A:) or 1 (B:): TRAX_DRIVE_A / TRAX_DRIVE_B when set,
// else /dev/fd0 / /dev/fd1. A variable set to the empty string names no
// usable path (the drive is not ready) rather than falling back to the real
// drive, so a script whose variable came out empty never writes a floppy.
// No path for other drive numbers.
std::optional<std::string> DrivePath(uint8_t drive, const EnvironmentLookup& environment);

// Where DrivePath's answer comes from, for diagnostics: "TRAX_DRIVE_A is not
// set" (the default device), "from TRAX_DRIVE_A", "TRAX_DRIVE_A is empty";
// for other drives, that only A: and B: have one.
std::string DrivePathOrigin(uint8_t drive, const EnvironmentLookup& environment);

// The practice list of drive 0 (A:) or 1 (B:): TRAX_DRIVE_A_BAD /
// TRAX_DRIVE_B_BAD, the sectors of its emulated disk that fail (see
// drives/bad_sectors.h). No list when the variable is not set; `problem`
// says, naming the variable, what is wrong with a malformed one.
struct DriveBadSectors {
  std::string variable;  // "TRAX_DRIVE_A_BAD"; empty for other drives
  std::optional<BadSectors> list;
  std::string problem;
};
DriveBadSectors BadSectorsOfDrive(uint8_t drive, const EnvironmentLookup& environment);

// What a drive is before anything is read from it, and why when it is not
// ready: no such drive, a malformed practice list, an empty variable, a
// default device that is missing, a path that is no disk drive (no drive);
// a named path with nothing at it, a block device without a medium (no
// disk). Reads nothing from the disk.
struct DriveProbe {
  DriveState state = DriveState::kReady;
  std::string problem;
};
DriveProbe ProbeDrive(uint8_t drive, const EnvironmentLookup& environment);

// A block device with a medium in it, by opening it as the drivers tell:
// the floppy driver, opened without O_NDELAY, refuses an empty drive with
// ENXIO, a USB drive says ENOMEDIUM or a capacity of 0. Any other refusal
// (no permission) leaves it to the transfers to tell.
DriveProbe ProbeBlockDevice(const std::string& path);

// The capacity of a block device's medium; nothing when it cannot be
// opened or holds no medium.
std::optional<uint64_t> BlockDeviceBytes(const std::string& path);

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
// By stat, so a symbolic link counts as what it leads to. `error_number`,
// when given, receives stat's errno for a path that could not be looked at.
DriveKind KindOfPath(const std::string& path, int* error_number = nullptr);

// The device for the path's kind: the emulated disk (failing the sectors of
// `bad`, a practice list from `bad_origin`), the floppy-controller or block
// device, or one that fails every transfer (0x80 for a missing path, 0x20
// for one that is no disk), its problem the system's text.
std::unique_ptr<DriveDevice> MakeDriveDevice(const std::string& path,
                                             std::optional<BadSectors> bad = std::nullopt,
                                             std::string bad_origin = {});

// The device of a floppy block device of the Linux floppy driver (major
// number 2) at `path`.
std::unique_ptr<DriveDevice> MakeFloppyControllerDevice(const std::string& path);

// The device of any other block device at `path` (a USB floppy drive):
// logical block access with the geometry taken from the medium's capacity.
std::unique_ptr<DriveDevice> MakeBlockDevice(const std::string& path);

}  // namespace trax
