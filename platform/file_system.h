#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace trax {

// Open codes of the DOS file services. kOpenCreateNew and kOpenCreateTemp are
// this port's own: an exclusive create (fails with kDosFileExists when the
// name exists, whatever appears after a check), and the open of a temporary
// file that refuses a symbolic link, uses an existing file only when it is
// plainly the user's own (else kDosSharingViolation), creates one readable
// by the user alone, and holds an exclusive lock from opening until the
// handle is closed (waited for a bounded time, else kDosLockViolation). The
// temporary file is not emptied on opening: its owner empties it once it
// knows the file is not one it must keep.
inline constexpr uint16_t kOpenCreate = 0x3C00;
inline constexpr uint16_t kOpenRead = 0x3D00;
inline constexpr uint16_t kOpenWrite = 0x3D01;
inline constexpr uint16_t kOpenReadWrite = 0x3D02;
inline constexpr uint16_t kOpenCreateNew = 0x5B00;
inline constexpr uint16_t kOpenCreateTemp = 0x3CFF;

// The DOS error codes the file services answer with by name (the catalogue
// in messages/ holds their texts).
inline constexpr uint16_t kDosTooManyOpenFiles = 4;  // "Zu viele Dateien geöffnet"
inline constexpr uint16_t kDosAccessDenied = 5;      // "Zugriff auf Datei %s verweigert"
inline constexpr uint16_t kDosBadAccessCode =
    12;  // "Ungültiger Zugriffscode": an unknown open code
// A name that exists (function 5Bh, create new file).
inline constexpr uint16_t kDosFileExists = 80;
// DOS error codes this port gives for a conversion's temporary file that
// may not be used (another user's, no regular file, more than one link),
// and for a lock another program still holds after the bounded wait.
inline constexpr uint16_t kDosSharingViolation = 32;
inline constexpr uint16_t kDosLockViolation = 33;

// kExclusiveForRun: exclusive for the whole run of a long command (a
// rescue), refused at once when another program holds any lock, and shown
// to every later locker, so that it is refused at once too instead of
// waiting for a lock that may be held for hours.
enum class LockKind { kShared, kExclusive, kExclusiveForRun };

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
  // Where the open file lies; nothing when the system cannot tell.
  virtual std::optional<FileIdentity> Identity(int handle) = 0;
  // Where the name leads, without opening it or following a last symbolic
  // link; nothing when there is nothing.
  virtual std::optional<FileIdentity> IdentityOfName(const std::string& name) = 0;
  // A whole-file lock (flock) held until the handle is closed, waited for a
  // bounded time: kDosLockViolation when another program still holds one
  // that excludes it.
  virtual uint16_t Lock(int handle, LockKind kind) = 0;
  struct ReserveResult {
    bool reserved = false;  // not reserved with no code: the disk has no room
    uint16_t dos_error = 0;
  };
  // Makes the file's storage cover `size` bytes, leaving its size and bytes
  // as they are where the file system can (fallocate keeping the size);
  // never shortens it.
  virtual ReserveResult Reserve(int handle, int64_t size) = 0;
  // Forces the file's bytes and size onto its storage (fdatasync). A
  // failure here is a write failure of the file: bytes written before may
  // be lost.
  virtual uint16_t Sync(int handle) = 0;
  // When the file's content last changed, in seconds since 1970-01-01 UTC.
  virtual std::optional<int64_t> ModifiedSeconds(int handle) = 0;
  // Forces the folder holding `name` (as given, resolved by the kernel)
  // onto storage, so that a name made, renamed or removed there survives a
  // power loss.
  virtual uint16_t SyncFolderOf(const std::string& name) = 0;
  // False when the file system holding `name` (a file or a folder) keeps
  // nothing over a power loss (tmpfs, ramfs); true when it does or when the
  // system cannot tell.
  virtual bool KeepsDataOverPowerLoss(const std::string& name) = 0;
  // Creates a file named `prefix` and a suffix no other process uses (this
  // process's number and a count), exclusively, so that no file or link
  // planted at a name is followed; opened for reading and writing, with
  // normal attributes. `name` receives the whole name.
  virtual OpenResult CreateUnique(const std::string& prefix, std::string& name) = 0;
  // Absolute, lexically normalised; symbolic links are not resolved. For
  // messages only: files are opened and looked for by the name as given, so
  // the kernel resolves ".." after a symbolic link as every program does.
  virtual std::string FullPath(const std::string& name) = 0;
  // Puts the file `from` in the place of `to` in one step: a reader finds
  // either the old file or the new one, never neither, and a file that was
  // at `to` goes. With `durable` the directory is synced after it, so the
  // step survives a power loss too.
  virtual uint16_t Rename(const std::string& from, const std::string& to, bool durable) = 0;
  // Makes the folder `name` (its parent must exist) and forces the new name
  // onto storage; kDosFileExists when something has that name already.
  virtual uint16_t MakeDirectory(const std::string& name) = 0;
  // The names in the folder `name` (no "." or ".."), in no particular order.
  virtual uint16_t ListFolder(const std::string& name, std::vector<std::string>& names) = 0;
};

}  // namespace trax
