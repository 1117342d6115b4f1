#pragma once

#include <functional>
#include <memory>

#include "floppy/drive_device.h"

namespace trax {

// Looks up an environment variable; std::getenv in the program, a map in tests.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The drives of this machine: TRAX_DRIVE_A / TRAX_DRIVE_B, else /dev/fd0 and
// /dev/fd1; what the path is decides the kind of device.
std::unique_ptr<DriveSet> MakeSystemDrives(const EnvironmentLookup& environment);

}  // namespace trax
