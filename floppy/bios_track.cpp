#include "floppy/bios_track.h"

#include <array>

#include "geometry/geometry.h"
#include "platform/bios_status.h"

namespace trax {

namespace {

// A BIOS verify transfers nothing to memory, so the original's 21-sector
// scratch area sufficed there. Here the verify really reads the sectors back,
// so the area must hold the largest track side the copies hand over
// (32768 bytes): a 2.88 MB disk has 36 sectors a track side.
constexpr uint8_t kScratchSectors = 64;

// The one retry loop of the track operations. `attempt` makes one transfer
// and answers its status byte. The status is kept before the reset, which
// follows every failed attempt, the last one included, so the drive is left
// reset for whatever the caller does next.
template <typename Attempt>
uint16_t WithRetries(DriveSet& drives, Attempt attempt, int max_attempts = kBiosAttempts) {
  uint16_t status = kBiosOk;
  if (max_attempts < 1) max_attempts = 1;
  for (int attempts = 1; attempts <= max_attempts; ++attempts) {
    status = attempt();
    if (status == kBiosOk) break;
    BiosResetDrive(drives);
  }
  return status;
}

}  // namespace

uint16_t BiosReadTrack(DriveSet& drives, uint8_t* buffer, uint8_t drive, uint8_t head,
                       uint8_t cylinder, uint8_t count) {
  return WithRetries(drives,
                     [&] { return drives.Device(drive).ReadTrack(buffer, head, cylinder, count); });
}

uint16_t BiosReadSectors(DriveSet& drives, uint8_t* buffer, uint8_t drive, uint8_t head,
                         uint8_t cylinder, uint8_t first, uint8_t count, uint8_t track_sectors,
                         int attempts) {
  return WithRetries(
      drives,
      [&] {
        return drives.Device(drive).ReadSectors(buffer, head, cylinder, first, count,
                                                track_sectors);
      },
      attempts);
}

uint16_t BiosWriteTrack(DriveSet& drives, const uint8_t* buffer, uint8_t drive, uint8_t head,
                        uint8_t cylinder, uint8_t count) {
  return WithRetries(
      drives, [&] { return drives.Device(drive).WriteTrack(buffer, head, cylinder, count); });
}

uint16_t BiosVerifyTrack(DriveSet& drives, uint8_t drive, uint8_t head, uint8_t cylinder,
                         uint8_t count) {
  // More sectors than the scratch area holds would overrun it; refusing
  // keeps memory safe and still reports a failure.
  if (count > kScratchSectors) return kBiosBadCommand;
  std::array<uint8_t, kScratchSectors * kSectorBytes> scratch;
  return WithRetries(drives, [&] {
    return drives.Device(drive).VerifyTrack(scratch.data(), head, cylinder, count);
  });
}

// A reset with a floppy drive number resets the whole floppy system, so
// drive 0 is reset whichever drive failed.
void BiosResetDrive(DriveSet& drives) { drives.Device(0).Reset(); }

}  // namespace trax
