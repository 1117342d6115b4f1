/*
 * All three transfers end in Fail, which counts the call and returns the status fixed at
 * construction, so Transfers() includes calls that moved nothing. The arguments are ignored, so
 * even a null buffer is accepted.
 */
#include "drives/unusable_drive.h"

#include <utility>

#include "platform/bios_status.h"

namespace trax {

UnusableDrive::UnusableDrive(uint8_t status, std::string problem)
    : status_(status != kBiosOk ? status : kBiosNotReady), problem_(std::move(problem)) {}

uint8_t UnusableDrive::ReadSectors(uint8_t*, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {
  return Fail();
}

uint8_t UnusableDrive::WriteTrack(const uint8_t*, uint8_t, uint8_t, uint8_t) { return Fail(); }

uint8_t UnusableDrive::VerifyTrack(uint8_t*, uint8_t, uint8_t, uint8_t) { return Fail(); }

uint8_t UnusableDrive::Fail() {
  ++transfers_;
  return status_;
}

}  // namespace trax
