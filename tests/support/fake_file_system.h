#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace trax::testing {

// An in-memory file system with failures on demand. Relative names live in
// "/fake". Calls are counted per kind, so a test can make the Nth read,
// write or seek fail with a DOS code, or limit the bytes that fit on the
// disk so that writes come up short as on a full disk.
class FakeFileSystem : public FileSystem {
 public:
  using Bytes = std::vector<uint8_t>;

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

  // Test setup and inspection; names as given to the program.
  void AddFile(const std::string& name, Bytes content);
  void AddDirectory(const std::string& name);
  bool Exists(const std::string& name) const;
  const Bytes& Content(const std::string& name) const;
  int OpenHandles() const { return static_cast<int>(handles_.size()); }

  // Failures: the call with this 1-based number (counted from the start)
  // fails with the code; 0 = never.
  struct Failure {
    uint32_t at_call = 0;
    uint16_t dos_error = 0;
  };
  Failure fail_read, fail_write, fail_seek;
  std::map<std::string, uint16_t> fail_open;  // by full name
  std::map<std::string, uint16_t> fail_lock;  // by full name
  std::map<std::string, uint16_t> fail_sync;  // by full name; a folder's as "NAME/"
  // Folders (full names) whose file system keeps nothing over a power loss.
  std::set<std::string> volatile_folders;
  // Bytes that may still be written in all; writes beyond come up short.
  // Every byte written takes room, except within a reservation (Reserve).
  int64_t free_space = INT64_MAX;
  // What changed files, in order, by full name: "lock NAME shared|exclusive",
  // "reserve NAME SIZE", "write NAME" (once for a run of writes), "truncate
  // NAME SIZE", "sync NAME", "delete NAME".
  std::vector<std::string> log;

  uint32_t reads = 0, writes = 0, seeks = 0, opens = 0, syncs = 0, renames = 0;
  // Every Sync and Rename in order: "sync NAME" / "sync folder NAME" /
  // "rename FROM TO", with " (not synced)" for a rename that is not made
  // durable (full names), so a test can check what reached storage before
  // what.
  std::vector<std::string> storage_log;

 private:
  struct OpenFile {
    std::shared_ptr<Bytes> data;
    std::string key;
    int64_t position = 0;
    bool can_read = true;
    bool can_write = true;
  };
  void Note(const std::string& entry);
  std::map<const Bytes*, size_t> reserved_;
  std::string Key(const std::string& name) const;
  std::map<std::string, std::shared_ptr<Bytes>> files_;
  std::set<std::string> directories_{"/", "/fake"};
  std::map<int, OpenFile> handles_;
  int next_handle_ = 3;
};

}  // namespace trax::testing
