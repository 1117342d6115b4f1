#pragma once

#include <cstdint>

namespace trax {

// The BIOS status byte for an errno of a failed transfer on a drive's
// device or file, from one table; an errno not in the table is a controller
// failure (0x20). A refused write access counts as write protection.
uint8_t BiosStatusForErrno(int error_number);

}  // namespace trax
