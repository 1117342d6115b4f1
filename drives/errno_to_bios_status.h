#pragma once

#include <cstdint>
#include <string>

namespace trax {

// The BIOS status byte for an errno of a failed transfer on a drive's
// device or file, from one table; an errno not in the table is a controller
// failure (0x20). A refused write access counts as write protection.
uint8_t BiosStatusForErrno(int error_number);

// The status for a drive's device or file that could not be opened: one the
// user may not even read is, to the program, no disk at all (not ready);
// otherwise as BiosStatusForErrno.
uint8_t BiosStatusForOpenFailure(int error_number, bool for_writing);

// The system's text for an errno ("No such file or directory"), for the
// diagnostics of a failed attempt.
std::string SystemErrorText(int error_number);

}  // namespace trax
