#pragma once

#include <cstdint>

namespace trax {

// What the failed call was doing, where the DOS code depends on it.
enum class FileOperation { kOpen, kRead, kWrite, kOther };

struct ErrnoContext {
  FileOperation operation = FileOperation::kOther;
  bool parent_exists = true;      // for ENOENT: 2 file not found, else 3 path not found
  bool handle_read_only = false;  // for EBADF on a write: DOS refuses it with 5
};

// The DOS error code for an errno value. Full-disk errors (ENOSPC, EDQUOT,
// EFBIG) are no error on DOS but a short write; callers handle them before
// asking here.
uint16_t DosErrorFromErrno(int error_number, const ErrnoContext& context);

// True for the errno values that mean "the disk is full".
bool IsDiskFull(int error_number);

}  // namespace trax
