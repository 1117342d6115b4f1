#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace trax {

// Holds `drive` for the rest of the program (DriveSet::Claim); when another
// program holds it, reports "Laufwerk NAME nicht bereit" on `report` (the
// set has said why on standard error) and ends the program with 152.
// Called before anything is made, so a refused command leaves nothing.
void ClaimDrive(Platform& platform, Console& report, uint8_t drive, const std::string& drive_name,
                bool writing);

}  // namespace trax
