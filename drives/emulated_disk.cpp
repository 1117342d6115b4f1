#include "drives/emulated_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "drives/errno_to_bios_status.h"
#include "drives/floppy_formats.h"
#include "floppy/bios_status.h"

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

// The kept descriptor serves while the path still names the same file with
// the same size and mode; while it is open, its inode cannot be handed to
// another file, so a disk swapped for another always shows as a new inode.
uint8_t EmulatedDisk::Prepare(bool writing, struct stat& info) {
  if (file_.valid()) {
    if (::stat(path_.c_str(), &info) == 0 && info.st_dev == opened_.device &&
        info.st_ino == opened_.inode && info.st_size == opened_.size &&
        info.st_mode == opened_.mode && (opened_.writable || !writing)) {
      return kBiosOk;
    }
    file_.Close();
  }
  UniqueFd file(::open(path_.c_str(), (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (!file.valid()) return BiosStatusForOpenFailure(errno, writing);
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kBiosNotReady;
  file_ = std::move(file);
  opened_ = {info.st_dev, info.st_ino, info.st_size, info.st_mode, writing};
  return kBiosOk;
}

uint8_t EmulatedDisk::Transfer(Direction direction, uint8_t* in, const uint8_t* out, uint8_t head,
                               uint8_t cylinder, uint8_t first, uint8_t count,
                               uint8_t track_sectors) {
  ++transfers_;
  const bool writing = direction == Direction::kOut;
  struct stat info {};
  if (const uint8_t status = Prepare(writing, info); status != kBiosOk) return status;
  // The write-protect tab is seen before any sector is searched.
  if (writing && (info.st_mode & 0222) == 0) return kBiosWriteProtected;
  const FloppyFormat* format = FindFloppyFormat(info.st_size);
  if (format == nullptr) return kBiosAddressMarkNotFound;
  if (const uint8_t status = SectorRangeStatus(first, count, track_sectors); status != kBiosOk) {
    return status;
  }
  if (unsigned{first} + count - 1 > format->sectors || head >= format->heads ||
      cylinder >= format->cylinders) {
    return kBiosSectorNotFound;
  }

  const off_t offset = static_cast<off_t>(SectorOffset(*format, cylinder, head, first));
  const size_t length = size_t{count} * kFloppySectorBytes;
  ++data_calls_;
  const ssize_t done = writing ? ::pwrite(file_.get(), out, length, offset)
                               : ::pread(file_.get(), in, length, offset);
  if (done < 0) return BiosStatusForErrno(errno);
  // Only a file cut short since the stat ends a transfer early.
  if (static_cast<size_t>(done) != length) return kBiosSectorNotFound;
  // No fdatasync: the file is the medium, and once pwrite returns its bytes
  // are in the file for every reader, the verify included, as after dd or cp.
  // Forcing each track side onto the host's storage would cost more than the
  // whole copy and protect only against the host itself failing.
  return kBiosOk;
}

}  // namespace trax
