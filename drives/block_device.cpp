/*
 * Reads, writes and verifies floppy sectors on a block device or regular file by byte offset. The
 * three operations all run through Transfer, which opens the node when no descriptor is held,
 * checks the request against the format found from the capacity, and only then touches the medium.
 * Open sets the descriptor, the write permission and the format, and later transfers rely on them
 * until Reset closes the descriptor. ProbeBlockDevice and BlockDeviceBytes stand apart: each opens
 * the node for itself and shares no state with a BlockDevice.
 */
#include "drives/block_device.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "drives/drive_selection.h"
#include "drives/errno_to_bios_status.h"
#include "platform/bios_status.h"
#include "platform/posix/unique_fd.h"

namespace trax {

uint8_t BlockDevice::ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first,
                                 uint8_t count, uint8_t track_sectors) {
  return Transfer(Operation::kRead, buffer, nullptr, head, cylinder, first, count, track_sectors);
}

uint8_t BlockDevice::WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                                uint8_t count) {
  return Transfer(Operation::kWrite, nullptr, buffer, head, cylinder, 1, count, count);
}

uint8_t BlockDevice::VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) {
  // Verifying is a read into scratch: no data is compared, only the status tells.
  return Transfer(Operation::kVerify, scratch, nullptr, head, cylinder, 1, count, count);
}

uint8_t BlockDevice::Open(bool for_writing) {
  int fd = ::open(path_.c_str(), O_RDWR | O_DIRECT | O_CLOEXEC);
  writable_ = fd >= 0;
  // Other errors, such as ENOMEDIUM, skip the read-only attempt, so the errno reported below is
  // that of the last open tried.
  if (fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    fd = ::open(path_.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  }
  if (fd < 0) {
    const int error = errno;
    problem_ = SystemErrorText(error);
    return BiosStatusForOpenFailure(error, for_writing);
  }
  // Held locally until the checks have passed: an early return leaves fd_ invalid, so the next
  // transfer runs Open again.
  UniqueFd file(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Fail(BiosStatusForErrno(errno), errno);
  uint64_t capacity = 0;
  if (S_ISBLK(info.st_mode)) {
    if (::ioctl(fd, BLKGETSIZE64, &capacity) != 0) return Fail(BiosStatusForErrno(errno), errno);
  } else if (S_ISREG(info.st_mode)) {
    capacity = static_cast<uint64_t>(info.st_size);
  } else {
    return kBiosNotReady;
  }
  // A drive without a medium may report a capacity of 0.
  if (capacity == 0) return Fail(kBiosNotReady, ENOMEDIUM);
  // A null format still counts as a successful open. The descriptor is kept, and Transfer answers
  // for the unknown capacity on this and later calls.
  format_ = FindFormatOfBytes(static_cast<int64_t>(capacity));
  fd_ = std::move(file);
  return kBiosOk;
}

DriveProbe ProbeBlockDevice(const std::string& path) {
  // Opened without O_NONBLOCK, so a driver that looks for its medium on open can answer ENXIO or
  // ENOMEDIUM here.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) {
    const int error = errno;
    if (error == ENXIO || error == ENOMEDIUM) return {DriveState::kNoDisk, SystemErrorText(error)};
    return {};
  }
  uint64_t capacity = 0;
  if (::ioctl(file.get(), BLKGETSIZE64, &capacity) == 0 && capacity == 0) {
    return {DriveState::kNoDisk, SystemErrorText(ENOMEDIUM)};
  }
  return {};
}

std::optional<uint64_t> BlockDeviceBytes(const std::string& path) {
  // With O_NONBLOCK the open may succeed on an empty drive; the capacity test below then catches a
  // size of 0.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  uint64_t capacity = 0;
  if (!file.valid() || ::ioctl(file.get(), BLKGETSIZE64, &capacity) != 0 || capacity == 0) {
    return std::nullopt;
  }
  return capacity;
}

uint8_t BlockDevice::Fail(uint8_t status, int error_number) {
  problem_ = SystemErrorText(error_number);
  return status;
}

uint8_t BlockDevice::Transfer(Operation operation, uint8_t* in, const uint8_t* out, uint8_t head,
                              uint8_t cylinder, uint8_t first, uint8_t count,
                              uint8_t track_sectors) {
  ++transfers_;
  problem_.clear();
  const bool writing = operation == Operation::kWrite;
  if (!fd_.valid()) {
    const uint8_t status = Open(writing);
    if (status != kBiosOk) return status;
  }
  if (format_ == nullptr) {
    problem_ = "the medium's capacity is no floppy disk size: an unformatted disk";
    return kBiosAddressMarkNotFound;
  }
  if (const uint8_t status = SectorRangeStatus(first, count, track_sectors); status != kBiosOk) {
    return status;
  }
  // The highest sector touched: first 5 and count 3 give 7.
  const auto last = static_cast<uint8_t>(first + count - 1);
  if (!format_->geometry.Holds(cylinder, head, last)) {
    return kBiosSectorNotFound;
  }
  // Tested after the geometry, so a write outside the disk answers kBiosSectorNotFound even on a
  // protected medium.
  if (writing && !writable_) return kBiosWriteProtected;

  const size_t length = size_t{count} * kSectorBytes;
  const off_t offset = static_cast<off_t>(format_->geometry.SectorOffset(cylinder, head, first));
  const int fd = fd_.get();
  const uint8_t status = writing ? direct_.Write(fd, out, length, offset, medium_commands_)
                                 : direct_.Read(fd, in, length, offset, medium_commands_);
  if (status != kBiosOk) {
    // A short transfer sets no errno, so problem_ stays empty, as cleared at the start.
    if (direct_.error_number() != 0) problem_ = SystemErrorText(direct_.error_number());
    return status;
  }
  if (!writing) return kBiosOk;
  // O_DIRECT bypasses the page cache, not the drive's own write cache.
  if (::fdatasync(fd) != 0) return Fail(BiosStatusForErrno(errno), errno);
  return kBiosOk;
}

}  // namespace trax
