#pragma once

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace trax {

// The DOS file stream with a sticky first failure: once Status is nonzero
// every operation does nothing (Read zero-fills its buffer). Error is the
// only writer of Status and ErrorInfo.
class FileStream {
 public:
  // Status values.
  static constexpr int16_t kStatusOk = 0;
  static constexpr int16_t kStatusError = -1;       // an operation on the open file failed
  static constexpr int16_t kStatusInitError = -2;   // opening or setting up failed
  static constexpr int16_t kStatusReadShort = -3;   // fewer bytes read than asked
  static constexpr int16_t kStatusWriteShort = -4;  // fewer bytes written than asked

  explicit FileStream(FileSystem& files) : files_(files) {}
  // Closes a handle that Done did not close; never writes anything.
  virtual ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Creates (kOpenCreate, kOpenCreateNew, kOpenCreateTemp) or opens (0x3Dxx,
  // the low byte is the access) the file. On failure Error(-2, DOS code)
  // and Handle -1.
  void Init(const std::string& name, uint16_t mode);

  virtual void Done();
  virtual void Error(int16_t code, int16_t info);
  virtual void Flush();
  virtual int32_t GetPos();
  virtual int32_t GetSize();
  virtual void Read(void* buf, uint16_t count);
  virtual void Seek(int32_t pos);
  virtual void Truncate();
  virtual void Write(const void* buf, uint16_t count);

  // Forces the bytes written so far onto storage (FileSystem::Sync); a
  // failure is a failed write, Error(-1, code).
  void Sync();

  // Copies count bytes from source's position to this one's in pieces of at
  // most 1024 bytes; neither Status is tested between pieces.
  void CopyFrom(FileStream& source, int32_t count);

  int16_t Status = 0;
  int16_t ErrorInfo = 0;
  int16_t Handle = -1;

 protected:
  FileSystem& files_;
};

}  // namespace trax
