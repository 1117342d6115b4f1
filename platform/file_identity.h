#pragma once

#include <cstdint>

namespace trax {

// Where a file lies: the same pair for two names or handles is one file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace trax
