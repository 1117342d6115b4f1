#pragma once

#include <cstdint>
#include <string>

namespace trax {

// One drive's device: each call makes exactly one attempt and answers with a
// BIOS status byte (0 = success). Retries and resets belong to the track
// operations above it, never to a device.
class DriveDevice {
 public:
  virtual ~DriveDevice() = default;
  // Sectors 1..count of one track side into or out of `buffer`
  // (count x 512 bytes).
  virtual uint8_t ReadTrack(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) = 0;
  virtual uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                             uint8_t count) = 0;
  // Reads the sectors back into `scratch` (at least count x 512 bytes),
  // from the medium, not from a cache.
  virtual uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) = 0;
  virtual void Reset() = 0;
  // Transfers attempted so far (read, write and verify each count one).
  virtual uint32_t Transfers() const = 0;
  // Why the last attempt failed, for diagnostics, where the device knows
  // more than its status byte: the system's error text of the call that
  // failed, or what is wrong with the disk. Empty after a success.
  virtual std::string Problem() const { return {}; }
};

// The drives seam: BIOS drive number (0 = A:, 1 = B:, ...) to device. A
// drive that does not exist still has a device, one that is never ready.
class DriveSet {
 public:
  virtual ~DriveSet() = default;
  virtual DriveDevice& Device(uint8_t drive) = 0;
  // Told before an image of `image_bytes` is written onto the disk in
  // `drive`, so that a drive can say on standard error that its disk holds
  // another number of bytes. Changes nothing; the copy goes on.
  virtual void NoteImageBytes(uint8_t /*drive*/, uint64_t /*image_bytes*/) {}
};

}  // namespace trax
