#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "drives/bad_sectors.h"
#include "platform/drive_device.h"
#include "platform/posix/unique_fd.h"

namespace trax {

// A regular file as the disk in the drive. Its size gives the geometry (see
// drives/floppy_formats.h); the sectors lie in track-side order. One
// descriptor is kept for the whole copy: a transfer that succeeds costs one
// pread or pwrite and nothing else. After a failed attempt the next one
// looks at the path again (stat), once per track side: a file replaced,
// resized or given other mode bits (a disk changed, a write-protect tab
// moved) is opened again, and a removed one is no disk. The path's type is
// looked at before it is opened, and the open never blocks, so a FIFO or a
// device at the path is a drive that is not ready, never a hang.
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
//   other errno of the transfer by the errno table (EIO 0x10, ENOSPC 0x04);
//   0x10  a read or write touching a sector of the practice list (below),
//         as a medium error on a real drive.
// A write returns 0 only after the whole track side has been written to the
// file, where every reader of the file (the verify too) finds it; Flush
// forces it onto the file system's storage, once for a whole copy. A failed
// write may have changed the track side partly, as on a real disk.
//
// A practice disk: `bad` lists sectors (numbered from 0 in file order) that
// fail like bad ones; `bad_origin` names where the list came from, for the
// problem text.
class EmulatedDisk : public DriveDevice {
 public:
  explicit EmulatedDisk(std::string path, std::optional<BadSectors> bad = std::nullopt,
                        std::string bad_origin = {})
      : path_(std::move(path)), bad_(std::move(bad)), bad_origin_(std::move(bad_origin)) {}

  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override;
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override;
  // The kept descriptor stays: the look after a failed attempt finds a
  // changed disk.
  void Reset() override {}
  // fdatasync of the file, when it was opened for writing.
  uint8_t Flush() override;
  uint32_t Transfers() const override { return transfers_; }
  std::string Problem() const override { return problem_; }

  // Data system calls (pread, pwrite) made so far: at most one per transfer,
  // whatever the sector count.
  uint32_t DataCalls() const { return data_calls_; }
  // Looks at the path (stat) so far.
  uint32_t PathLooks() const { return path_looks_; }

 private:
  enum class Direction { kIn, kOut };
  uint8_t Transfer(Direction direction, uint8_t* in, const uint8_t* out, uint8_t head,
                   uint8_t cylinder, uint8_t first, uint8_t count, uint8_t track_sectors);
  // One attempt; Transfer keeps what it tells for the next one.
  uint8_t Attempt(bool writing, uint8_t* in, const uint8_t* out, uint8_t head, uint8_t cylinder,
                  uint8_t first, uint8_t count, uint8_t track_sectors);

  // The open file, how it was opened and what the path named when it was.
  struct OpenFile {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    mode_t mode = 0;
    bool writable = false;
  };
  uint8_t Prepare(bool writing, int track_side);
  // Opens the path if it is a regular file; the status of a failure.
  uint8_t OpenPath(bool writing);
  uint8_t Fail(uint8_t status, std::string problem);

  std::string path_;
  std::optional<BadSectors> bad_;
  std::string bad_origin_;
  UniqueFd file_;
  OpenFile opened_;
  uint32_t transfers_ = 0;
  uint32_t data_calls_ = 0;
  uint32_t path_looks_ = 0;
  bool failed_ = false;      // the last attempt failed
  int looked_side_ = -1;     // looked at since the last success (cylinder x 256 + head)
  uint8_t last_status_ = 0;  // of the last failed attempt
  std::string problem_;
};

}  // namespace trax
