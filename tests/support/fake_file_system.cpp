/*
 * Holds a whole disk in maps, so file code can be tested without a real one, and answers with DOS
 * error codes. A name becomes a full path, which leads to a shared byte buffer; an open handle
 * keeps its own reference to that buffer with a position and access rights. Renaming or deleting
 * changes just the name table, and open handles go on with the same bytes. Disk room is one
 * running number drawn down by writes and reservations. `log` also takes attempts that fail,
 * `storage_log` only syncs and renames that succeeded.
 */
#include "support/fake_file_system.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "util/path.h"

namespace trax::testing {

std::string FakeFileSystem::Key(const std::string& name) const {
  return NormalizePath("/fake", name);
}

std::string FakeFileSystem::FullPath(const std::string& name) { return Key(name); }

// A second call for a name puts a new buffer in place, and handles opened earlier keep the old
// bytes. The parent folder is not checked.
void FakeFileSystem::AddFile(const std::string& name, Bytes content) {
  files_[Key(name)] = std::make_shared<Bytes>(std::move(content));
}

void FakeFileSystem::AddDirectory(const std::string& name) { directories_.insert(Key(name)); }

uint16_t FakeFileSystem::ListFolder(const std::string& name, std::vector<std::string>& names) {
  const std::string key = Key(name);
  if (directories_.count(key) == 0) return 3;
  names.clear();
  const std::string inside = key == "/" ? "/" : key + "/";
  const auto take = [&](const std::string& entry) {
    // For `/fake`, `/fake/a` is taken as `a`, but `/fake/b/c` has a further slash and is left out.
    if (entry.size() > inside.size() && entry.starts_with(inside) &&
        entry.find('/', inside.size()) == std::string::npos) {
      names.push_back(entry.substr(inside.size()));
    }
  };
  for (const auto& [file, bytes] : files_) take(file);
  for (const std::string& folder : directories_) take(folder);
  return 0;
}

uint16_t FakeFileSystem::MakeDirectory(const std::string& name) {
  const std::string key = Key(name);
  if (directories_.count(key) != 0 || files_.count(key) != 0) return kDosFileExists;
  if (directories_.count(ParentDirectory(key)) == 0) return 3;
  directories_.insert(key);
  Note("mkdir " + key);
  return 0;
}

bool FakeFileSystem::Exists(const std::string& name) const { return files_.count(Key(name)) != 0; }

const FakeFileSystem::Bytes& FakeFileSystem::Content(const std::string& name) const {
  auto it = files_.find(Key(name));
  if (it == files_.end()) throw std::out_of_range("no such fake file: " + name);
  return *it->second;
}

FileSystem::OpenResult FakeFileSystem::Open(const std::string& name, uint16_t open_code) {
  ++opens;
  std::string key = Key(name);
  // A planned failure comes before the other checks, so it hits missing names too and creates
  // nothing.
  if (auto f = fail_open.find(key); f != fail_open.end()) return {-1, f->second};
  if (directories_.count(key) != 0) return {-1, 5};
  bool parent = directories_.count(ParentDirectory(key)) != 0;
  auto it = files_.find(key);
  OpenFile file;
  bool creates =
      open_code == kOpenCreate || open_code == kOpenCreateNew || open_code == kOpenCreateTemp;
  if (creates) {
    if (!parent) return {-1, 3};
    if (open_code == kOpenCreateNew && it != files_.end()) return {-1, kDosFileExists};
    if (it == files_.end()) it = files_.emplace(key, std::make_shared<Bytes>()).first;
    // The shared buffer itself is emptied, so other handles on the file see that at once.
    if (open_code != kOpenCreateTemp) it->second->clear();
  } else {
    if (it == files_.end()) return {-1, static_cast<uint16_t>(parent ? 2 : 3)};
    file.can_read = true;  // write access reads too, as on the real system
    file.can_write = (open_code & 0xFF) != 0;
  }
  file.data = it->second;
  file.key = key;
  int handle = next_handle_++;
  handles_[handle] = file;
  return {handle, 0};
}

uint16_t FakeFileSystem::Close(int handle) { return handles_.erase(handle) != 0 ? 0 : 6; }

FileSystem::IoResult FakeFileSystem::Read(int handle, void* buf, uint32_t count) {
  ++reads;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, 6};
  // Calls are counted over all handles, bad ones included. An injected failure leaves the position
  // alone, so the same read can be tried again.
  if (fail_read.at_call == reads) return {0, fail_read.dos_error};
  OpenFile& f = it->second;
  if (!f.can_read) return {0, 5};
  int64_t size = static_cast<int64_t>(f.data->size());
  // With 10 bytes, position 8 and a count of 512, 2 bytes are read. At or past the end it is 0,
  // without an error.
  uint32_t n =
      f.position >= size ? 0 : static_cast<uint32_t>(std::min<int64_t>(count, size - f.position));
  if (n > 0) std::memcpy(buf, f.data->data() + f.position, n);
  f.position += n;
  return {n, 0};
}

FileSystem::IoResult FakeFileSystem::Write(int handle, const void* buf, uint32_t count) {
  ++writes;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, 6};
  if (fail_write.at_call == writes) return {0, fail_write.dos_error};
  OpenFile& f = it->second;
  if (!f.can_write) return {0, 5};
  // A write of no bytes cuts the file at the position, as DOS does, or extends it with zeros.
  if (count == 0) {
    // A reservation beyond the new end is given back.
    size_t& reserved = reserved_[f.data.get()];
    // With 1000 bytes reserved and the position at 300, 700 go back.
    if (reserved > static_cast<size_t>(f.position))
      free_space += static_cast<int64_t>(reserved) - f.position;
    reserved = std::min(reserved, static_cast<size_t>(f.position));
    f.data->resize(static_cast<size_t>(f.position));
    Note("truncate " + f.key + " " + std::to_string(f.position));
    return {0, 0};
  }
  Note("write " + f.key);
  // Bytes within a reservation are paid for; every other byte takes room.
  const int64_t reserved = static_cast<int64_t>(reserved_[f.data.get()]);
  // With 1000 reserved, position 900, count 512 and 50 bytes free, 100 are paid for and 50 more
  // fit: 150 are written and `free_space` drops to 0. The caller gets the short count with error
  // 0.
  const int64_t paid = std::clamp<int64_t>(reserved - f.position, 0, count);
  const int64_t n64 = paid + std::min<int64_t>(count - paid, std::max<int64_t>(free_space, 0));
  const auto n = static_cast<uint32_t>(n64);
  free_space -= n64 - paid;
  size_t end = static_cast<size_t>(f.position) + n;
  if (f.data->size() < end) f.data->resize(end);
  if (n > 0) std::memcpy(f.data->data() + f.position, buf, n);
  f.position += n;
  return {n, 0};
}

FileSystem::SeekResult FakeFileSystem::Seek(int handle, int64_t offset, SeekFrom from) {
  ++seeks;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {0, 6};
  if (fail_seek.at_call == seeks) return {0, fail_seek.dos_error};
  OpenFile& f = it->second;
  int64_t base = from == SeekFrom::kStart     ? 0
                 : from == SeekFrom::kCurrent ? f.position
                                              : static_cast<int64_t>(f.data->size());
  // A target before the start stops at 0 instead of failing. One past the end is kept, and a later
  // write fills the gap with zeros.
  f.position = std::max<int64_t>(0, base + offset);
  return {f.position, 0};
}

bool FakeFileSystem::SameFile(int handle_a, int handle_b) {
  auto a = handles_.find(handle_a);
  auto b = handles_.find(handle_b);
  // One shared buffer means one file, whatever names the handles were opened by.
  return a != handles_.end() && b != handles_.end() && a->second.data == b->second.data;
}

void FakeFileSystem::Note(const std::string& entry) {
  // Only neighbouring equal entries merge: write, write, sync, write on one file leaves three.
  if (log.empty() || log.back() != entry) log.push_back(entry);
}

std::optional<FileIdentity> FakeFileSystem::Identity(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return std::nullopt;
  // The buffer's address is the identity, so it survives a rename and agrees with IdentityOfName.
  return FileIdentity{1, reinterpret_cast<uintptr_t>(it->second.data.get())};
}

// Every file of the fake was last changed at one moment: 2025-01-02 03:04:05 UTC.
std::optional<int64_t> FakeFileSystem::ModifiedSeconds(int handle) {
  if (handles_.find(handle) == handles_.end()) return std::nullopt;
  return 1735787045;
}

std::optional<FileIdentity> FakeFileSystem::IdentityOfName(const std::string& name) {
  auto it = files_.find(Key(name));
  if (it == files_.end()) return std::nullopt;
  return FileIdentity{1, reinterpret_cast<uintptr_t>(it->second.get())};
}

uint16_t FakeFileSystem::Lock(int handle, LockKind kind) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return 6;
  // Noted before the planned failure is looked up, so refused locks show too. No lock state is
  // kept: two exclusive locks on one file both succeed.
  Note("lock " + it->second.key +
       (kind == LockKind::kShared      ? " shared"
        : kind == LockKind::kExclusive ? " exclusive"
                                       : " exclusive for the run"));
  if (auto f = fail_lock.find(it->second.key); f != fail_lock.end()) return f->second;
  return 0;
}

FileSystem::ReserveResult FakeFileSystem::Reserve(int handle, int64_t size) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return {false, 6};
  OpenFile& f = it->second;
  Note("reserve " + f.key + " " + std::to_string(size));
  size_t& reserved = reserved_[f.data.get()];
  // The whole range is taken from the free room, as if the file held none.
  if (size <= static_cast<int64_t>(reserved)) return {true, 0};
  // Only the growth is charged: going from 1000 to 1500 needs 500 free. Too little room gives
  // false with error 0 and takes nothing.
  if (size - static_cast<int64_t>(reserved) > free_space) return {false, 0};
  free_space -= size - static_cast<int64_t>(reserved);
  reserved = static_cast<size_t>(size);
  return {true, 0};
}

uint16_t FakeFileSystem::Sync(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return 6;
  Note("sync " + it->second.key);
  ++syncs;
  // A failing sync is still counted and noted, but returns before `storage_log` is reached.
  if (auto f = fail_sync.find(it->second.key); f != fail_sync.end()) return f->second;
  storage_log.push_back("sync " + it->second.key);
  return 0;
}

uint16_t FakeFileSystem::SyncFolderOf(const std::string& name) {
  const std::string folder = ParentDirectory(Key(name));
  if (directories_.count(folder) == 0) return 3;
  Note("sync folder " + folder);
  ++syncs;
  if (auto f = fail_sync.find(folder + "/"); f != fail_sync.end()) return f->second;
  storage_log.push_back("sync folder " + folder);
  return 0;
}

bool FakeFileSystem::KeepsDataOverPowerLoss(const std::string& name) {
  std::string key = Key(name);
  // A name that is no known folder is judged by its parent; folders further up are not looked at.
  if (directories_.count(key) == 0) key = ParentDirectory(key);
  return volatile_folders.count(key) == 0;
}

FileSystem::OpenResult FakeFileSystem::CreateUnique(const std::string& prefix, std::string& name) {
  for (int count = 0;; ++count) {
    name = prefix + ".1." + std::to_string(count);
    const OpenResult opened = Open(name, kOpenCreateNew);
    // Success and other errors alike end the search, with `name` holding the last one tried. If
    // `p.1.0` is taken, `p.1.1` is next.
    if (opened.dos_error != kDosFileExists) return opened;
  }
}

uint16_t FakeFileSystem::Rename(const std::string& from, const std::string& to, bool durable) {
  ++renames;
  const std::string from_key = Key(from);
  const std::string to_key = Key(to);
  auto it = files_.find(from_key);
  if (it == files_.end()) return 2;
  if (directories_.count(to_key) != 0) return 5;
  // This copy keeps the bytes alive over the erase. Erasing before inserting lets a file be
  // renamed to its own name without being lost. An existing target is replaced, and handles open
  // on it keep its old bytes.
  std::shared_ptr<Bytes> data = it->second;
  files_.erase(it);
  files_[to_key] = data;
  storage_log.push_back("rename " + from_key + " " + to_key + (durable ? "" : " (not synced)"));
  return 0;
}

uint16_t FakeFileSystem::Delete(const std::string& name) {
  std::string key = Key(name);
  // Noted even when nothing is deleted; `free_space` does not rise in either case.
  Note("delete " + key);
  if (directories_.count(key) != 0) return 5;
  if (files_.erase(key) == 0)
    return static_cast<uint16_t>(directories_.count(ParentDirectory(key)) ? 2 : 3);
  return 0;
}

FileSystem::Attributes FakeFileSystem::GetAttributes(const std::string& name) {
  std::string key = Key(name);
  if (directories_.count(key) != 0) return {true, true};
  return {files_.count(key) != 0, false};
}

}  // namespace trax::testing
