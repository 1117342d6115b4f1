#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace trax {

// Ends the program unless `drive` exists and holds a disk, before anything
// is made or read: "Ungültiges Laufwerk A:" (status 15) for a drive that is
// not there, "Laufwerk A: nicht bereit" (152) for one without a disk.
// Standard error names first the path tried and where it came from.
void RequireDiskInDrive(Platform& platform, Console& errors, uint8_t drive,
                        const std::string& drive_name);

}  // namespace trax
