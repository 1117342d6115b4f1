#include "drives/unusable_drive.h"

#include "floppy/bios_status.h"

namespace trax {

UnusableDrive::UnusableDrive(uint8_t status)
    : status_(status != kBiosOk ? status : kBiosNotReady) {}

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
