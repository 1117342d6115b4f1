#include "drives/floppy_controller.h"

#include <fcntl.h>
#include <linux/fd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "drives/errno_to_bios_status.h"
#include "drives/floppy_controller_commands.h"
#include "geometry/geometry.h"
#include "platform/bios_status.h"

namespace trax {

namespace {

// errno of FDRAWCMD on a kernel built without raw commands.
bool RawCommandsMissing(int error_number) {
  return error_number == EOPNOTSUPP || error_number == ENOTTY || error_number == ENOSYS;
}

}  // namespace

uint8_t FloppyControllerDevice::ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder,
                                            uint8_t first, uint8_t count, uint8_t track_sectors) {
  return Transfer(Operation::kRead, buffer, head, cylinder, {first, count, track_sectors});
}

uint8_t FloppyControllerDevice::WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                                           uint8_t count) {
  // Only ever read from: the driver copies the data out of it.
  return Transfer(Operation::kWrite, const_cast<uint8_t*>(buffer), head, cylinder,
                  {1, count, count});
}

uint8_t FloppyControllerDevice::VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder,
                                            uint8_t count) {
  return Transfer(Operation::kVerify, scratch, head, cylinder, {1, count, count});
}

void FloppyControllerDevice::Reset() {
  // After a failure the disk may have been changed: ask its parameters anew.
  parameters_.reset();
  // A reset is of the whole controller, asked of drive 0 whichever drive
  // failed: so also when this drive was never used. An empty drive opens.
  if (!fd_.valid() && Open(false) != kBiosOk) return;
  ::ioctl(fd_.get(), FDRESET, FD_RESET_ALWAYS);
}

uint8_t FloppyControllerDevice::Open(bool for_writing) {
  // O_NDELAY: the driver then neither waits for a disk nor refuses a
  // protected one at open; the transfer itself tells.
  int fd = ::open(path_.c_str(), O_RDWR | O_NDELAY | O_DIRECT | O_CLOEXEC);
  writable_ = fd >= 0;
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // Read-only, the driver refuses FDFLUSH, which would revalidate a
    // changed disk; an open without O_NDELAY does that instead (and says
    // ENXIO for an empty drive).
    fd = ::open(path_.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
  }
  if (fd < 0) {
    const int error = errno;
    problem_ = SystemErrorText(error);
    return BiosStatusForOpenFailure(error, for_writing);
  }
  fd_ = UniqueFd(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISBLK(info.st_mode)) {
    fd_.Close();
    return kBiosNotReady;
  }
  // Minor: bits 0..1 the unit, bit 7 the second controller.
  unit_ = static_cast<uint8_t>(minor(info.st_rdev) & 3);
  floppy_drive_name type{};
  if (::ioctl(fd, FDGETDRVTYP, &type) == 0) {
    type[sizeof type - 1] = '\0';
    five_inch_high_density_ = IsFiveInchHighDensity(type);
  }
  return kBiosOk;
}

uint8_t FloppyControllerDevice::Transfer(Operation operation, uint8_t* data, uint8_t head,
                                         uint8_t cylinder, Sectors sectors) {
  ++transfers_;
  problem_.clear();
  const bool writing = operation == Operation::kWrite;
  if (const uint8_t status = SectorRangeStatus(sectors.first, sectors.count, sectors.track_sectors);
      status != kBiosOk) {
    return status;
  }
  // A floppy drive has two heads, and the controller selects one by a
  // single bit: a larger number would reach head 0 or 1 under a wrong name.
  if (head > 1) return kBiosSectorNotFound;
  if (!fd_.valid()) {
    const uint8_t status = Open(writing);
    if (status != kBiosOk) return status;
  }
  if (writing && !writable_) return kBiosWriteProtected;

  // Raw commands need the device open for writing; read-only, only the
  // block path is left.
  if (way_ == Way::kUndecided && !writable_) way_ = Way::kBlock;
  if (way_ != Way::kBlock) {
    bool unsupported = false;
    const uint8_t status = RawTransfer(operation, data, head, cylinder, sectors, unsupported);
    if (!unsupported) {
      way_ = Way::kRawCommands;
      first_transfer_ = false;
      return status;
    }
    way_ = Way::kBlock;
    // Opened with O_NDELAY, the driver still holds the disk for changed and
    // refuses block transfers until it is revalidated, which FDFLUSH does.
    ::ioctl(fd_.get(), FDFLUSH);
  }
  uint8_t status = BlockTransfer(operation, data, head, cylinder, sectors);
  first_transfer_ = false;
  if (status != kBiosOk) status = ExplainBlockFailure(status, writing);
  return status;
}

uint8_t FloppyControllerDevice::RawTransfer(Operation operation, uint8_t* data, uint8_t head,
                                            uint8_t cylinder, Sectors sectors, bool& unsupported) {
  const RawDirection direction =
      operation == Operation::kWrite ? RawDirection::kWrite : RawDirection::kRead;
  // The remembered rate first, then the others in probing order. Only a
  // missing address mark (the sign of a wrong rate) moves on to the next.
  uint8_t rates[5];
  size_t rate_count = 0;
  if (rate_) rates[rate_count++] = *rate_;
  for (uint8_t rate : RateProbeOrder(five_inch_high_density_)) {
    if (!rate_ || rate != *rate_) rates[rate_count++] = rate;
  }
  uint8_t status = kBiosAddressMarkNotFound;
  for (size_t i = 0; i < rate_count; ++i) {
    floppy_raw_cmd command = TrackCommand(direction, unit_, head, cylinder, sectors.first,
                                          sectors.count, rates[i], data);
    ++medium_commands_;
    const int result = ::ioctl(fd_.get(), FDRAWCMD, &command);
    const int error_number = result == 0 ? 0 : errno;
    if (result != 0 && way_ == Way::kUndecided && RawCommandsMissing(error_number)) {
      --medium_commands_;
      unsupported = true;
      return kBiosBadCommand;
    }
    way_ = Way::kRawCommands;
    status = RawCommandStatus(result, error_number, command);
    if (status == kBiosOk) {
      rate_ = rates[i];
      return kBiosOk;
    }
    if (status != kBiosAddressMarkNotFound) return status;
    if (rate_ && *rate_ == rates[i]) rate_.reset();
  }
  return status;
}

// The block layer tells an empty drive and a protected disk alike as EIO;
// the driver's state of the drive tells them apart from a bad disk: the
// disk-change line stays active without a disk, and a write the controller
// refused for protection clears the writable flag.
uint8_t FloppyControllerDevice::ExplainBlockFailure(uint8_t status, bool writing) {
  floppy_drive_struct drive{};
  if (::ioctl(fd_.get(), FDPOLLDRVSTAT, &drive) != 0) return status;
  if ((drive.flags & (FD_DISK_CHANGED | FD_DISK_NEWCHANGE)) != 0) {
    problem_ = "no disk in the drive";
    return kBiosNotReady;
  }
  if (writing && (drive.flags & FD_DISK_WRITABLE) == 0) {
    problem_ = "the disk is write-protected";
    return kBiosWriteProtected;
  }
  return status;
}

uint8_t FloppyControllerDevice::BlockTransfer(Operation operation, uint8_t* data, uint8_t head,
                                              uint8_t cylinder, Sectors sectors) {
  const int fd = fd_.get();
  off_t offset = 0;
  // The first read of the boot sector alone lets the driver autodetect the
  // format; every other transfer needs parameters that place its sectors.
  const bool autodetect = first_transfer_ && operation == Operation::kRead && cylinder == 0 &&
                          head == 0 && sectors.first == 1 && sectors.count == 1;
  if (!autodetect) {
    // FDGETPRM polls the drive, which takes as long as a transfer: the
    // parameters are asked once and then known, until a reset.
    if (!parameters_) {
      floppy_struct current{};
      if (::ioctl(fd, FDGETPRM, &current) == 0) parameters_ = current;
    }
    bool changed = false;
    // The parameters describe the whole track side, so that sectors read
    // alone lie where the whole track side's reads find them.
    floppy_struct wanted = MediumParameters(sectors.track_sectors, cylinder,
                                            parameters_ ? &*parameters_ : nullptr, changed);
    if (changed && ::ioctl(fd, FDSETPRM, &wanted) != 0) {
      // The driver refuses more cylinders or sectors than the drive has,
      // and any format to a user who may only read the drive.
      if (errno == EINVAL) return kBiosSectorNotFound;
      if (errno == EPERM || errno == EACCES) return kBiosMediaTypeNotFound;
      return BiosStatusForErrno(errno);
    }
    parameters_ = wanted;
    if (head >= wanted.head) return kBiosSectorNotFound;
    offset = ((off_t{cylinder} * wanted.head + head) * wanted.sect + sectors.first - 1) *
             static_cast<off_t>(kSectorBytes);
  }

  const size_t length = size_t{sectors.count} * kSectorBytes;
  if (operation == Operation::kWrite) {
    const uint8_t status = direct_.Write(fd, data, length, offset, medium_commands_);
    // Also after a failed write: the driver keeps the data it could not
    // write in its track buffer and would hand it to the next read. A write
    // error the driver reports late surfaces here.
    const int flushed = ::ioctl(fd, FDFLUSH);
    if (status != kBiosOk) {
      if (direct_.error_number() != 0) problem_ = SystemErrorText(direct_.error_number());
      return status;
    }
    if (flushed != 0) return BiosStatusForErrno(errno);
    return kBiosOk;
  }
  // Nothing of the verify may come from a cache.
  if (operation == Operation::kVerify && ::ioctl(fd, FDFLUSH) != 0) {
    return BiosStatusForErrno(errno);
  }
  // Past the end of the medium the driver reads short (0x04).
  const uint8_t status = direct_.Read(fd, data, length, offset, medium_commands_);
  if (status != kBiosOk && direct_.error_number() != 0) {
    problem_ = SystemErrorText(direct_.error_number());
  }
  return status;
}

}  // namespace trax
