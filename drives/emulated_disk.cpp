#include "drives/emulated_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "drives/errno_to_bios_status.h"
#include "geometry/disk_formats.h"
#include "platform/bios_status.h"

namespace trax {

uint8_t EmulatedDisk::ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first,
                                  uint8_t count, uint8_t track_sectors) {
  return Transfer(Direction::kIn, buffer, nullptr, head, cylinder, first, count, track_sectors);
}

uint8_t EmulatedDisk::WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                                 uint8_t count) {
  return Transfer(Direction::kOut, nullptr, buffer, head, cylinder, 1, count, count);
}

// The file is the medium, so reading it again is reading the disk again.
uint8_t EmulatedDisk::VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) {
  return Transfer(Direction::kIn, scratch, nullptr, head, cylinder, 1, count, count);
}

uint8_t EmulatedDisk::OpenPath(bool writing) {
  ++path_looks_;
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    const int error = errno;
    return Fail(BiosStatusForOpenFailure(error, writing), SystemErrorText(error));
  }
  if (!S_ISREG(info.st_mode)) return Fail(kBiosNotReady, "no regular file any more");
  // Non-blocking all the same: the path may have become a FIFO since.
  UniqueFd file(::open(path_.c_str(), (writing ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC));
  if (!file.valid()) {
    const int error = errno;
    return Fail(BiosStatusForOpenFailure(error, writing), SystemErrorText(error));
  }
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Fail(kBiosNotReady, "no regular file any more");
  }
  file_ = std::move(file);
  opened_ = {info.st_dev, info.st_ino, info.st_size, info.st_mode, writing};
  return kBiosOk;
}

uint8_t EmulatedDisk::Fail(uint8_t status, std::string problem) {
  problem_ = std::move(problem);
  return status;
}

// The kept descriptor serves until an attempt fails; then the path is
// looked at once for the track side. While the descriptor is open, its
// inode cannot be handed to another file, so a disk swapped for another
// always shows as a new inode.
uint8_t EmulatedDisk::Prepare(bool writing, int track_side) {
  const bool may_look = looked_side_ != track_side;
  if (file_.valid() && failed_ && may_look) {
    looked_side_ = track_side;
    ++path_looks_;
    struct stat info {};
    if (::stat(path_.c_str(), &info) == 0 && info.st_dev == opened_.device &&
        info.st_ino == opened_.inode && info.st_size == opened_.size &&
        info.st_mode == opened_.mode && (opened_.writable || !writing)) {
      return kBiosOk;
    }
    file_.Close();
    return OpenPath(writing);
  }
  if (file_.valid() && (opened_.writable || !writing)) return kBiosOk;
  // No descriptor yet, or one for reading only before a write: opened at
  // once, and after a failed attempt as its one look.
  if (failed_) {
    if (!may_look) return last_status_;
    looked_side_ = track_side;
  }
  file_.Close();
  return OpenPath(writing);
}

uint8_t EmulatedDisk::Transfer(Direction direction, uint8_t* in, const uint8_t* out, uint8_t head,
                               uint8_t cylinder, uint8_t first, uint8_t count,
                               uint8_t track_sectors) {
  ++transfers_;
  const bool writing = direction == Direction::kOut;
  const uint8_t status = Attempt(writing, in, out, head, cylinder, first, count, track_sectors);
  failed_ = status != kBiosOk;
  if (failed_) {
    last_status_ = status;
  } else {
    looked_side_ = -1;
    problem_.clear();
  }
  return status;
}

uint8_t EmulatedDisk::Attempt(bool writing, uint8_t* in, const uint8_t* out, uint8_t head,
                              uint8_t cylinder, uint8_t first, uint8_t count,
                              uint8_t track_sectors) {
  const int track_side = cylinder * 256 + head;
  if (const uint8_t status = Prepare(writing, track_side); status != kBiosOk) return status;
  // The write-protect tab is seen before any sector is searched.
  if (writing && (opened_.mode & 0222) == 0) {
    return Fail(kBiosWriteProtected, "the file has no write permission: a write-protected disk");
  }
  const DiskFormat* format = FindFormatOfBytes(opened_.size);
  if (format == nullptr) {
    return Fail(kBiosAddressMarkNotFound, std::to_string(opened_.size) +
                                              " bytes is no floppy disk size: an unformatted disk");
  }
  if (const uint8_t status = SectorRangeStatus(first, count, track_sectors); status != kBiosOk) {
    return status;
  }
  if (!format->geometry.Holds(cylinder, head, static_cast<uint8_t>(first + count - 1))) {
    return Fail(kBiosSectorNotFound,
                "sectors " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                    " of cylinder " + std::to_string(cylinder) + ", head " + std::to_string(head) +
                    " are not on a disk of " + std::to_string(opened_.size) + " bytes (" +
                    std::to_string(format->geometry.Cylinders()) + " cylinders, " +
                    std::to_string(format->geometry.heads) + " heads, " +
                    std::to_string(format->geometry.sectors_per_track) + " sectors per track)");
  }

  const off_t offset = static_cast<off_t>(format->geometry.SectorOffset(cylinder, head, first));
  const size_t length = size_t{count} * kSectorBytes;
  if (bad_) {
    const auto sector = static_cast<uint32_t>(offset / kSectorBytes);
    const std::optional<uint32_t> failed =
        writing ? bad_->FirstFailing(sector, count) : bad_->Read(sector, count);
    if (failed) {
      return Fail(BiosStatusForErrno(EIO), "sector " + std::to_string(*failed) + " is bad (" +
                                               bad_origin_ + "): " + SystemErrorText(EIO));
    }
  }
  ++data_calls_;
  const ssize_t done = writing ? ::pwrite(file_.get(), out, length, offset)
                               : ::pread(file_.get(), in, length, offset);
  if (done < 0) {
    const int error = errno;
    return Fail(BiosStatusForErrno(error), SystemErrorText(error));
  }
  // Only a file cut short since it was opened ends a transfer early.
  if (static_cast<size_t>(done) != length) return Fail(kBiosSectorNotFound, "the file shrank");
  // No fdatasync here: once pwrite returns its bytes are in the file for
  // every reader, the verify included. Forcing each track side onto the
  // host's storage would cost more than the whole copy; Flush does it once.
  return kBiosOk;
}

uint8_t EmulatedDisk::Flush() {
  if (!file_.valid() || !opened_.writable) return kBiosOk;
  if (::fdatasync(file_.get()) != 0) {
    const int error = errno;
    return Fail(BiosStatusForErrno(error), SystemErrorText(error));
  }
  return kBiosOk;
}

}  // namespace trax
