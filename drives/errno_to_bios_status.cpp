#include "drives/errno_to_bios_status.h"

#include <cerrno>
#include <cstring>

#include "platform/bios_status.h"

namespace trax {

namespace {

struct ErrnoRow {
  int error_number;
  uint8_t status;
};

constexpr ErrnoRow kErrnoStatus[] = {
    // The medium cannot be changed.
    {EROFS, kBiosWriteProtected},
    {EACCES, kBiosWriteProtected},
    {EPERM, kBiosWriteProtected},
    {ETXTBSY, kBiosWriteProtected},
    // Nothing to reach: no file, no device, no disk in the drive.
    {ENOENT, kBiosNotReady},
    {ENOTDIR, kBiosNotReady},
    {EISDIR, kBiosNotReady},
    {ENXIO, kBiosNotReady},
    {ENODEV, kBiosNotReady},
#ifdef ENOMEDIUM
    {ENOMEDIUM, kBiosNotReady},
#endif
    // The data could not be read or written back.
    {EIO, kBiosCrcError},
    // The sectors have no place on the medium behind the device.
    {ENOSPC, kBiosSectorNotFound},
    {EFBIG, kBiosSectorNotFound},
#ifdef EDQUOT
    {EDQUOT, kBiosSectorNotFound},
#endif
    // The request itself was refused (an unaligned or oversized transfer).
    {EINVAL, kBiosBadCommand},
};

}  // namespace

uint8_t BiosStatusForErrno(int error_number) {
  for (const ErrnoRow& row : kErrnoStatus) {
    if (row.error_number == error_number) return row.status;
  }
  return kBiosControllerFailure;
}

uint8_t BiosStatusForOpenFailure(int error_number, bool for_writing) {
  if (!for_writing && (error_number == EACCES || error_number == EPERM)) return kBiosNotReady;
  return BiosStatusForErrno(error_number);
}

std::string SystemErrorText(int error_number) { return std::strerror(error_number); }

}  // namespace trax
