#pragma once

#include <cstdint>
#include <string>

namespace trax {

// Open codes of the DOS file services. kOpenCreateNew and kOpenCreateTemp are
// this port's own: an exclusive create (fails with kDosFileExists when the
// name exists, whatever appears after a check), and the open of a temporary
// file that refuses a symbolic link and holds an exclusive lock from opening
// until the handle is closed. The temporary file is not emptied on opening:
// its owner empties it once it knows the file is not one it must keep.
inline constexpr uint16_t kOpenCreate = 0x3C00;
inline constexpr uint16_t kOpenRead = 0x3D00;
inline constexpr uint16_t kOpenWrite = 0x3D01;
inline constexpr uint16_t kOpenReadWrite = 0x3D02;
inline constexpr uint16_t kOpenCreateNew = 0x5B00;
inline constexpr uint16_t kOpenCreateTemp = 0x3CFF;

// DOS error code for a name that exists (function 5Bh, create new file).
inline constexpr uint16_t kDosFileExists = 80;

enum class SeekFrom { kStart, kCurrent, kEnd };

// The file seam. Every failure comes back as a DOS error code (0 = none),
// mapped from errno in one table by the real implementation. A full disk is
// no error: a write then reports fewer bytes than asked with code 0.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  struct OpenResult {
    int handle = -1;
    uint16_t dos_error = 0;
  };
  struct IoResult {
    uint32_t count = 0;  // bytes transferred
    uint16_t dos_error = 0;
  };
  struct SeekResult {
    int64_t position = 0;
    uint16_t dos_error = 0;
  };
  struct Attributes {
    bool exists = false;
    bool is_directory = false;
  };

  virtual OpenResult Open(const std::string& name, uint16_t open_code) = 0;
  virtual uint16_t Close(int handle) = 0;
  virtual IoResult Read(int handle, void* buf, uint32_t count) = 0;
  // A write of zero bytes ends the file at the current position.
  virtual IoResult Write(int handle, const void* buf, uint32_t count) = 0;
  // A negative resulting position moves to 0.
  virtual SeekResult Seek(int handle, int64_t offset, SeekFrom from) = 0;
  virtual uint16_t Delete(const std::string& name) = 0;
  // True when both handles are open on the same file (one file under two
  // names, or a link).
  virtual bool SameFile(int handle_a, int handle_b) = 0;
  virtual Attributes GetAttributes(const std::string& name) = 0;
  // Absolute, lexically normalised; symbolic links are not resolved.
  virtual std::string FullPath(const std::string& name) = 0;
  // Forces what was written through the handle onto the storage, so that it
  // survives a power loss.
  virtual uint16_t Sync(int handle) = 0;
  // Puts the file `from` in the place of `to` in one step: a reader finds
  // either the old file or the new one, never neither, and a file that was
  // at `to` goes. The directory is synced after it, so the step survives a
  // power loss too.
  virtual uint16_t Rename(const std::string& from, const std::string& to) = 0;
};

}  // namespace trax
