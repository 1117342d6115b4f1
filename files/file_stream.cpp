/*
 * Wraps one file system handle and folds the result of each call into a status that a caller can
 * test once after a run of operations. Init clears that status and obtains the handle, the methods
 * between work at the file's current position, and Done gives the handle back. CopyFrom is built
 * on Read and Write, so it inherits their handling of failures.
 */
#include "files/file_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace trax {

namespace {}  // namespace

// The result of this close is dropped; a caller that must know whether it succeeded has to call
// Done first.
FileStream::~FileStream() {
  if (Handle != -1) files_.Close(Handle);
}

void FileStream::Init(const std::string& name, uint16_t mode) {
  Error(kStatusOk, 0);
  Handle = 0;
  FileSystem::OpenResult opened = files_.Open(name, mode);
  if (opened.dos_error != 0 || opened.handle < 0) {
    Handle = -1;
    // A negative handle that came without an error code still counts as a failed open and is
    // reported as 162.
    Error(kStatusInitError, static_cast<int16_t>(opened.dos_error != 0 ? opened.dos_error : 162));
    return;
  }
  // Handles are 16-bit; a descriptor above that is closed again and refused
  // as DOS refused an open with no handle left, rather than cut to another
  // file's number.
  if (opened.handle > std::numeric_limits<int16_t>::max()) {
    files_.Close(opened.handle);
    Handle = -1;
    Error(kStatusInitError, kDosTooManyOpenFiles);
    return;
  }
  Handle = static_cast<int16_t>(opened.handle);
}

void FileStream::Done() {
  if (Handle == -1) return;
  uint16_t failure = files_.Close(Handle);
  // Cleared even when the close failed, so neither a second Done nor the destructor closes the
  // same number again.
  Handle = -1;
  // A close that fails may mean lost data: never let it pass as success.
  if (failure != 0 && Status == 0) Error(kStatusError, static_cast<int16_t>(failure));
}

// Overwrites unconditionally: the first failure stays only because the callers test Status
// beforehand. Init relies on this to clear an old failure.
void FileStream::Error(int16_t code, int16_t info) {
  Status = code;
  ErrorInfo = info;
}

void FileStream::Flush() {}

int32_t FileStream::GetPos() {
  if (Status != 0) return -1;
  FileSystem::SeekResult here = files_.Seek(Handle, 0, SeekFrom::kCurrent);
  if (here.dos_error != 0) {
    Error(kStatusError, static_cast<int16_t>(here.dos_error));
    return -1;
  }
  return static_cast<int32_t>(
      std::min<int64_t>(here.position, std::numeric_limits<int32_t>::max()));
}

int32_t FileStream::GetSize() {
  if (Status != 0) return -1;
  FileSystem::SeekResult here = files_.Seek(Handle, 0, SeekFrom::kCurrent);
  FileSystem::SeekResult end{};
  if (here.dos_error == 0) end = files_.Seek(Handle, 0, SeekFrom::kEnd);
  FileSystem::SeekResult back{};
  // Measuring moves the position, so it is put back: at 200 in a 1000-byte file the seeks give
  // 200, 1000 and 200, and 1000 is returned.
  if (here.dos_error == 0 && end.dos_error == 0)
    back = files_.Seek(Handle, here.position, SeekFrom::kStart);
  uint16_t failure = here.dos_error != 0  ? here.dos_error
                     : end.dos_error != 0 ? end.dos_error
                                          : back.dos_error;
  if (failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
    return -1;
  }
  // Positions are 32-bit: a file beyond 2 GiB reads as 2 GiB long, which
  // leaves every disk byte of an image in reach.
  return static_cast<int32_t>(std::min<int64_t>(end.position, std::numeric_limits<int32_t>::max()));
}

void FileStream::Read(void* buf, uint16_t count) {
  if (Status != 0) {
    std::memset(buf, 0, count);
    return;
  }
  if (count == 0) return;
  FileSystem::IoResult got = files_.Read(Handle, buf, count);
  if (got.dos_error != 0) {
    Error(kStatusError, static_cast<int16_t>(got.dos_error));
    std::memset(buf, 0, count);
  } else if (got.count < count) {
    Error(kStatusReadShort, 0);
    // The bytes that did arrive are wiped too: with 100 of 512 read, all 512 become zero.
    std::memset(buf, 0, count);
  }
}

void FileStream::Seek(int32_t pos) {
  if (Status != 0) return;
  FileSystem::SeekResult moved = files_.Seek(Handle, pos < 0 ? 0 : pos, SeekFrom::kStart);
  if (moved.dos_error != 0) Error(kStatusError, static_cast<int16_t>(moved.dos_error));
}

void FileStream::Truncate() {
  if (Status != 0) return;
  FileSystem::IoResult cut = files_.Write(Handle, nullptr, 0);
  if (cut.dos_error != 0) Error(kStatusError, static_cast<int16_t>(cut.dos_error));
}

void FileStream::Write(const void* buf, uint16_t count) {
  if (Status != 0) return;
  // A count of 0 is passed on, unlike in Read, and then makes the same zero-byte request as
  // Truncate.
  FileSystem::IoResult put = files_.Write(Handle, buf, count);
  if (put.dos_error != 0) {
    Error(kStatusError, static_cast<int16_t>(put.dos_error));
  } else if (put.count < count) {
    Error(kStatusWriteShort, 0);
  }
}

void FileStream::Sync() {
  if (Status != 0) return;
  if (const uint16_t failure = files_.Sync(Handle); failure != 0) {
    Error(kStatusError, static_cast<int16_t>(failure));
  }
}

void FileStream::CopyFrom(FileStream& source, int32_t count) {
  unsigned char piece[1024];
  while (count > 0) {
    // A count of 2500 goes as 1024, 1024 and 452. After a failed read the piece holds zeros, which
    // are still written, so that failure shows only in source.Status.
    uint16_t n = static_cast<uint16_t>(std::min<int32_t>(count, sizeof piece));
    source.Read(piece, n);
    Write(piece, n);
    count -= n;
  }
}

}  // namespace trax
