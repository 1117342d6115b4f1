#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace trax {

// Small files read and written whole through the file seam. Every answer is
// a DOS error code (0 = none); a write that comes up short (a full disk) is
// kWholeFileShort.

inline constexpr uint16_t kWholeFileShort = 0xFFFF;

// The file's bytes into `text`.
uint16_t ReadWholeFile(FileSystem& files, const std::string& path, std::string& text);

// `text` as the whole of `path`, put in place in one step: written beside
// it as PATH.new, forced onto storage, then renamed over it with the folder
// synced. A reader (and a power loss) finds the old file or the new one.
uint16_t ReplaceWholeFile(FileSystem& files, const std::string& path, const std::string& text);

// `text` added at the end of the open file and forced onto storage.
uint16_t AppendToFile(FileSystem& files, int handle, const std::string& text);

// The file's size, or -1 with `error` set.
int64_t FileSize(FileSystem& files, const std::string& path, uint16_t& error);

}  // namespace trax
