/*
 * Moves one run of bytes between a caller's buffer and a file descriptor by way of a page-aligned
 * bounce buffer, since O_DIRECT may refuse memory that is not aligned.
 */
#include "drives/aligned_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drives/errno_to_bios_status.h"
#include "platform/bios_status.h"

namespace trax {

uint8_t* DirectTransfer::Bounce(size_t length) {
  // A failed allocation leaves an object with a size but null data, so the null test makes the
  // next call try the allocation again.
  if (!bounce_ || bounce_->size() < length || bounce_->data() == nullptr) bounce_.emplace(length);
  return bounce_->data();
}

uint8_t DirectTransfer::Read(int fd, uint8_t* out, size_t length, off_t offset,
                             uint32_t& commands) {
  error_number_ = 0;
  uint8_t* bounce = Bounce(length);
  if (bounce == nullptr) return kBiosControllerFailure;
  ++commands;
  const ssize_t done = ::pread(fd, bounce, length, offset);
  if (done < 0) {
    error_number_ = errno;
    return BiosStatusForErrno(error_number_);
  }
  if (static_cast<size_t>(done) != length) return kBiosSectorNotFound;
  // Copied only after a full read, so a failed or short one leaves the caller's buffer as it was.
  std::memcpy(out, bounce, length);
  return kBiosOk;
}

uint8_t DirectTransfer::Write(int fd, const uint8_t* in, size_t length, off_t offset,
                              uint32_t& commands) {
  error_number_ = 0;
  uint8_t* bounce = Bounce(length);
  if (bounce == nullptr) return kBiosControllerFailure;
  std::memcpy(bounce, in, length);
  ++commands;
  const ssize_t done = ::pwrite(fd, bounce, length, offset);
  if (done < 0) {
    error_number_ = errno;
    return BiosStatusForErrno(error_number_);
  }
  if (static_cast<size_t>(done) != length) return kBiosSectorNotFound;
  return kBiosOk;
}

}  // namespace trax
