#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>

#include "floppy/drive_device.h"
#include "platform/posix/unique_fd.h"

namespace trax {

// A regular file as the disk in the drive. Its size gives the geometry (see
// drives/floppy_formats.h); the sectors lie in track-side order. One
// descriptor is kept between attempts, but every attempt looks at the path
// anew (stat): a file replaced, resized or given other mode bits since the
// last attempt (a disk changed, a write-protect tab moved) is opened again,
// and a removed one is no disk. Reset closes the descriptor.
//
// Status of a failed attempt:
//   0x80  the file cannot be opened (missing), or is no regular file now;
//   0x03  a write to a file without any write bit (mode & 0222 == 0, so a
//         write-protected disk stays protected for root too), or one the
//         system refuses (EACCES, EPERM, EROFS);
//   0x02  a size not in the format table (an unformatted disk);
//   0x01  a sector count of 0 (or a first sector of 0);
//   0x04  a last sector above the sectors per track, a head or a cylinder
//         beyond the geometry, or a file that shrank under the transfer;
//   other errno of the transfer by the errno table (EIO 0x10, ENOSPC 0x04).
// A write returns 0 only after the whole track side has been written to the
// file, where every reader of the file (the verify too) finds it; it is not
// forced onto the file system's storage, just as dd or cp do not. A failed
// write may have changed the track side partly, as on a real disk.
class EmulatedDisk : public DriveDevice {
 public:
  explicit EmulatedDisk(std::string path) : path_(std::move(path)) {}

  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override;
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override;
  void Reset() override { file_.Close(); }
  uint32_t Transfers() const override { return transfers_; }

  // Data system calls (pread, pwrite) made so far: at most one per transfer,
  // whatever the sector count.
  uint32_t DataCalls() const { return data_calls_; }

 private:
  enum class Direction { kIn, kOut };
  uint8_t Transfer(Direction direction, uint8_t* in, const uint8_t* out, uint8_t head,
                   uint8_t cylinder, uint8_t first, uint8_t count, uint8_t track_sectors);

  // The open file, how it was opened and what the path named when it was.
  struct OpenFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    bool writable = false;
  };
  uint8_t Prepare(bool writing, struct stat& info);

  std::string path_;
  UniqueFd file_;
  OpenFile opened_;
  uint32_t transfers_ = 0;
  uint32_t data_calls_ = 0;
};

}  // namespace trax
