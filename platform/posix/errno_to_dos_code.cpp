#include "platform/posix/errno_to_dos_code.h"

#include <cerrno>

#include "platform/file_system.h"

namespace trax {

namespace {
struct ErrnoRow {
  int error_number;
  uint16_t dos_error;
};

// Fixed mappings; the context-dependent ones (ENOENT, EBADF, EIO) are
// decided in DosErrorFromErrno.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOTDIR, 3}, {EMFILE, 4},  {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},    {EISDIR, 5},
    {ELOOP, 5},   {EEXIST, 80}, {EROFS, 150}, {ENXIO, 152}, {ENODEV, 152}, {ENOMEDIUM, 152},
};
}  // namespace

uint16_t DosErrorFromErrno(int error_number, const ErrnoContext& context) {
  switch (error_number) {
    case ENOENT:
      return context.parent_exists ? 2 : 3;
    case EBADF:
      // Linux refuses a write on a read-only descriptor with EBADF; DOS said
      // "access denied".
      return (context.operation == FileOperation::kWrite && context.handle_read_only)
                 ? kDosAccessDenied
                 : 6;
    case EIO:
      return context.operation == FileOperation::kWrite ? 160 : 161;
    default:
      break;
  }
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.error_number == error_number) return row.dos_error;
  }
  return 162;
}

bool IsDiskFull(int error_number) {
  return error_number == ENOSPC || error_number == EDQUOT || error_number == EFBIG;
}

}  // namespace trax
