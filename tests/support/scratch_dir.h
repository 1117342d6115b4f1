#pragma once

#include "support/temp_dir.h"

namespace trax::testing {

// The device tests' names for the shared temporary-folder helpers.
using ScratchDir = TempDir;

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFileBytes(path, bytes);
}
inline std::vector<uint8_t> ReadWholeFile(const std::string& path) { return ReadFileBytes(path); }

}  // namespace trax::testing
