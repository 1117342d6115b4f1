/*
 * Declares the FileSystem seam over POSIX descriptors. Open and CreateUnique hand out an int
 * handle, which the calls on an open file take until Close gives it up; the remaining calls work
 * on a name. Failures come back as a uint16_t code or inside a result struct, and queries that may
 * have no answer return an optional. The one field declared here is the lock wait, fixed when the
 * object is built.
 */
#pragma once

#include "platform/file_system.h"

namespace trax {

// POSIX file descriptors behind the DOS file services.
class PosixFileSystem : public FileSystem {
 public:
  OpenResult Open(const std::string& name, uint16_t open_code) override;
  uint16_t Close(int handle) override;
  IoResult Read(int handle, void* buf, uint32_t count) override;
  IoResult Write(int handle, const void* buf, uint32_t count) override;
  SeekResult Seek(int handle, int64_t offset, SeekFrom from) override;
  uint16_t Delete(const std::string& name) override;
  bool SameFile(int handle_a, int handle_b) override;
  Attributes GetAttributes(const std::string& name) override;
  std::string FullPath(const std::string& name) override;
  std::optional<FileIdentity> Identity(int handle) override;
  std::optional<FileIdentity> IdentityOfName(const std::string& name) override;
  uint16_t Lock(int handle, LockKind kind) override;
  ReserveResult Reserve(int handle, int64_t size) override;
  uint16_t Sync(int handle) override;
  std::optional<int64_t> ModifiedSeconds(int handle) override;
  uint16_t SyncFolderOf(const std::string& name) override;
  bool KeepsDataOverPowerLoss(const std::string& name) override;
  OpenResult CreateUnique(const std::string& prefix, std::string& name) override;
  uint16_t Rename(const std::string& from, const std::string& to, bool durable) override;
  uint16_t MakeDirectory(const std::string& name) override;
  uint16_t ListFolder(const std::string& name, std::vector<std::string>& names) override;

  // How long a lock, the temporary file's included, is waited for.
  explicit PosixFileSystem(int lock_wait_ms = kLockWaitMs) : lock_wait_ms_(lock_wait_ms) {}
  // 30 seconds, used when the constructor is given no wait of its own.
  static constexpr int kLockWaitMs = 30000;

 private:
  // In milliseconds, taken from the constructor as given, without a range check.
  int lock_wait_ms_;
};

}  // namespace trax
