#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bios_status.h"
#include "platform/file_identity.h"

namespace trax {

// The status every device answers for a sector range it cannot even ask
// for (see DriveDevice::ReadSectors), 0 for one it can.
constexpr uint8_t SectorRangeStatus(uint8_t first, uint8_t count, uint8_t track_sectors) {
  if (count == 0 || first == 0) return kBiosBadCommand;
  if (unsigned{first} + count - 1 > track_sectors) return kBiosSectorNotFound;
  return kBiosOk;
}

// One drive's device: each call makes exactly one attempt and answers with a
// BIOS status byte (0 = success). Retries and resets belong to the track
// operations above it, never to a device.
class DriveDevice {
 public:
  virtual ~DriveDevice() = default;
  // Sectors first..first+count-1 (numbered from 1) of one track side of
  // `track_sectors` sectors into `buffer` (count x 512 bytes), as a BIOS
  // reads from a start sector with the track's size in its parameter table.
  // A count of 0 or a first sector of 0 is a bad command (0x01); a last
  // sector beyond `track_sectors` or beyond the medium is not found (0x04).
  virtual uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first,
                              uint8_t count, uint8_t track_sectors) = 0;
  // Sectors 1..count of one track side of `count` sectors into `buffer`.
  uint8_t ReadTrack(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) {
    return ReadSectors(buffer, head, cylinder, 1, count, count);
  }
  // Sectors 1..count of one track side out of `buffer` (count x 512 bytes).
  virtual uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                             uint8_t count) = 0;
  // Reads the sectors back into `scratch` (at least count x 512 bytes),
  // from the medium, not from a cache.
  virtual uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) = 0;
  virtual void Reset() = 0;
  // Forces what was written onto the medium's own storage where the host
  // keeps it in a cache (an emulated disk's file): 0, or the status of a
  // write that failed there. Devices that write through need nothing.
  virtual uint8_t Flush() { return kBiosOk; }
  // Transfers attempted so far (read, write and verify each count one).
  virtual uint32_t Transfers() const = 0;
  // Why the last attempt failed, for diagnostics, where the device knows
  // more than its status byte: the system's error text of the call that
  // failed, or what is wrong with the disk. Empty after a success.
  virtual std::string Problem() const { return {}; }
};

// What a drive is, for records of where a disk was read: its path, its kind
// ("floppy" for the Linux floppy driver, "usb" for a USB block device,
// "block" for any other block device, "emulated" for a regular file,
// "missing" when nothing is there) and what the device says of itself
// where it does.
struct DriveDescription {
  std::string path;
  std::string kind;
  std::optional<std::string> vendor, model, serial;
};

// What a drive is before anything is read from it.
enum class DriveState {
  kReady,    // a disk (or a disk file) is there; transfers tell the rest
  kNoDrive,  // no such drive: no device, nothing naming one, or no disk drive at all
  kNoDisk,   // the drive is there, its disk is not
};

// The drives seam: BIOS drive number (0 = A:, 1 = B:, ...) to device. A
// drive that does not exist still has a device, one that is never ready.
class DriveSet {
 public:
  virtual ~DriveSet() = default;
  virtual DriveDevice& Device(uint8_t drive) = 0;
  // Whether `drive` exists and holds a disk, found out without a transfer
  // (a practice disk's failing reads are not spent on it), so a command can
  // refuse before it makes any file, or wait for a disk. With `report`, a
  // drive that is not ready is named on standard error with its path and
  // where the path came from. A set held in memory is always ready.
  virtual DriveState Probe(uint8_t /*drive*/, bool /*report*/) { return DriveState::kReady; }
  // Told before an image of `image_bytes` is written onto the disk in
  // `drive`, so that a drive can say on standard error that its disk holds
  // another number of bytes. Changes nothing; the copy goes on.
  virtual void NoteImageBytes(uint8_t /*drive*/, uint64_t /*image_bytes*/) {}

  // The bytes the disk holds where that is plain to see without a transfer
  // (an emulated disk's file size, a block device's capacity); nothing for
  // a floppy drive, whose disk tells its size only by failing where it ends.
  virtual std::optional<uint64_t> DiskBytes(uint8_t /*drive*/) { return std::nullopt; }

  // Where the drive's file or device lies, looked at without opening it;
  // nothing for a drive without a path or with nothing there. A set that
  // holds no files (one made in memory) has nothing to tell.
  virtual std::optional<FileIdentity> Identity(uint8_t /*drive*/) { return std::nullopt; }

  // Lets go of the drive's device and claim: the next use opens it afresh,
  // as for a disk just put in (another medium, another size, a disk-change
  // line seen), and the next Claim holds the disk now there. A set made in
  // memory keeps its devices.
  virtual void Release(uint8_t /*drive*/) {}

  // What the drive is; nothing for a drive without a path or a set made in
  // memory.
  virtual std::optional<DriveDescription> Describe(uint8_t /*drive*/) { return std::nullopt; }

  // Holds `drive` for this program until the set goes (the program's end),
  // so that no other program reads or writes that disk meanwhile. False
  // when another program holds it; the set says so on standard error where
  // it reports. `writing`: a block device is then held exclusively too, so
  // a mounted one is refused as well. A drive that cannot be looked at is
  // not refused here: its transfers tell what is wrong. A set in memory
  // has nothing to share.
  virtual bool Claim(uint8_t /*drive*/, bool /*writing*/) { return true; }
};

// True when drive `drive` is the file `file` itself (same device and inode):
// a copy between the two would overwrite what it has still to read. Pass
// FileSystem::Identity of the open image.
inline bool DriveIsFile(DriveSet& drives, uint8_t drive, const std::optional<FileIdentity>& file) {
  if (!file) return false;
  const std::optional<FileIdentity> held = drives.Identity(drive);
  return held && *held == *file;
}

}  // namespace trax
