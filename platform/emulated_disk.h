#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "floppy/drive_device.h"

namespace trax {

// A regular file as the disk in the drive. Its size gives the geometry (see
// platform/floppy_formats.h); the sectors lie in track-side order. The file
// is opened anew for every attempt, so a file replaced between attempts (a
// disk changed) is seen at once, and no descriptor outlives a call.
//
// Status of a failed attempt:
//   0x80  the file cannot be opened (missing), or is no regular file now;
//   0x03  a write to a file without any write bit (mode & 0222 == 0, so a
//         write-protected disk stays protected for root too), or one the
//         system refuses (EACCES, EPERM, EROFS);
//   0x02  a size not in the format table (an unformatted disk);
//   0x01  a sector count of 0;
//   0x04  a sector count above the sectors per track, a head or a cylinder
//         beyond the geometry, or a file that shrank under the transfer;
//   other errno of the transfer by the errno table (EIO 0x10, ENOSPC 0x04).
// A write returns 0 only after the whole track side has been written and
// synchronised to the file's storage; a failed write may have changed the
// track side partly, as on a real disk.
class EmulatedDisk : public DriveDevice {
 public:
  explicit EmulatedDisk(std::string path) : path_(std::move(path)) {}

  uint8_t ReadTrack(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override;
  // Nothing to reset: no state is kept between attempts.
  void Reset() override {}
  uint32_t Transfers() const override { return transfers_; }

  // Data system calls (pread, pwrite) made so far: at most one per transfer,
  // whatever the sector count.
  uint32_t DataCalls() const { return data_calls_; }

 private:
  enum class Direction { kIn, kOut };
  uint8_t Transfer(Direction direction, uint8_t* in, const uint8_t* out, uint8_t head,
                   uint8_t cylinder, uint8_t count);

  std::string path_;
  uint32_t transfers_ = 0;
  uint32_t data_calls_ = 0;
};

}  // namespace trax
