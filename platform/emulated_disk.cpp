#include "platform/emulated_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "floppy/bios_status.h"
#include "platform/errno_status.h"
#include "platform/floppy_formats.h"

namespace trax {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// A file that cannot be opened for reading is, to the drive, no disk at
// all; one that cannot be opened for writing is mostly a protected one.
uint8_t OpenFailureStatus(int error_number, bool for_writing) {
  if (!for_writing && (error_number == EACCES || error_number == EPERM)) return kBiosNotReady;
  return BiosStatusForErrno(error_number);
}

}  // namespace

uint8_t EmulatedDisk::ReadTrack(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) {
  return Transfer(Direction::kIn, buffer, nullptr, head, cylinder, count);
}

uint8_t EmulatedDisk::WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                                 uint8_t count) {
  return Transfer(Direction::kOut, nullptr, buffer, head, cylinder, count);
}

// The file is the medium, so reading it again is reading the disk again.
uint8_t EmulatedDisk::VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) {
  return Transfer(Direction::kIn, scratch, nullptr, head, cylinder, count);
}

uint8_t EmulatedDisk::Transfer(Direction direction, uint8_t* in, const uint8_t* out, uint8_t head,
                               uint8_t cylinder, uint8_t count) {
  ++transfers_;
  const bool writing = direction == Direction::kOut;
  Descriptor file(::open(path_.c_str(), (writing ? O_RDWR : O_RDONLY) | O_CLOEXEC));
  if (file.get() < 0) return OpenFailureStatus(errno, writing);

  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return kBiosNotReady;
  // The write-protect tab is seen before any sector is searched.
  if (writing && (info.st_mode & 0222) == 0) return kBiosWriteProtected;
  const FloppyFormat* format = FindFloppyFormat(info.st_size);
  if (format == nullptr) return kBiosAddressMarkNotFound;
  if (count == 0) return kBiosBadCommand;
  if (count > format->sectors || head >= format->heads || cylinder >= format->cylinders) {
    return kBiosSectorNotFound;
  }

  const off_t offset = static_cast<off_t>(SectorOffset(*format, cylinder, head, 1));
  const size_t length = size_t{count} * kFloppySectorBytes;
  ++data_calls_;
  const ssize_t done =
      writing ? ::pwrite(file.get(), out, length, offset) : ::pread(file.get(), in, length, offset);
  if (done < 0) return BiosStatusForErrno(errno);
  // Only a file cut short since fstat ends a transfer early.
  if (static_cast<size_t>(done) != length) return kBiosSectorNotFound;
  // A write counts only once it is stored, so a late failure is not lost.
  if (writing && ::fdatasync(file.get()) != 0) return BiosStatusForErrno(errno);
  return kBiosOk;
}

}  // namespace trax
