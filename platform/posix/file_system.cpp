#include "platform/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <limits>
#include <thread>

#include "platform/posix/errno_to_dos_code.h"
#include "util/path.h"

namespace trax {

namespace {

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty when the current directory cannot be named (it was deleted).
std::string CurrentDirectory() {
  char* cwd = getcwd(nullptr, 0);  // any length
  if (cwd == nullptr) return "";
  std::string result(cwd);
  free(cwd);
  return result;
}

// Every folder the name passes through, looked at as the kernel walks it:
// one missing before a ".." leaves the path missing, though the name
// resolved by its text alone would lead elsewhere.
bool FoldersOnTheWayExist(const std::string& name) {
  for (size_t slash = name.find('/', 1); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    if (name[slash - 1] != '/' && !DirectoryExists(name.substr(0, slash))) return false;
  }
  return true;
}

uint16_t DosError(int error_number, FileOperation operation, const std::string& name = "") {
  ErrnoContext context;
  context.operation = operation;
  if (error_number == ENOENT && !name.empty()) {
    const bool absolute = name[0] == '/';
    context.parent_exists = (absolute || !CurrentDirectory().empty()) && FoldersOnTheWayExist(name);
  }
  return DosErrorFromErrno(error_number, context);
}

bool HandleReadOnly(int handle) {
  int flags = fcntl(handle, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) == O_RDONLY;
}

// A byte far past any image's end: a record lock on it (beside the flock)
// tells every other program that the file is held for a whole run.
constexpr off_t kRunFlagByte = std::numeric_limits<off_t>::max() - 1;

bool HeldForRun(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kRunFlagByte;
  probe.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
}

// Takes a flock, polling until it is had or `wait_ms` have passed: a lock
// held for ever by another program must not hang us. 0, kDosLockViolation
// after the wait (at once for a file held for a run), or the code of
// another failure.
uint16_t WaitForLock(int fd, int operation, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    // A file system without whole-file locks (some network and FUSE ones)
    // must not make its images unreadable: there the lock is done without.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return 0;
    if (errno != EWOULDBLOCK) return DosError(errno, FileOperation::kOther);
    if (HeldForRun(fd) || std::chrono::steady_clock::now() >= deadline) return kDosLockViolation;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A temporary file already there is used only when it is plainly our own:
// a regular file of the user converting, with no other name. Anything else
// (planted by another user to read or change the decoded disk, a device, a
// file linked elsewhere) is in the way.
bool UsableTemporary(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1;
}

// The temporary file of a conversion: never through a symbolic link, and
// held under an exclusive lock so that conversions started at once in one
// directory take turns instead of sharing the file. A file this call made
// (mode 0600: it receives the whole decoded disk) is removed again when the
// lock cannot be had, so a failure leaves nothing.
FileSystem::OpenResult OpenLockedTemporary(const std::string& name, int wait_ms) {
  for (;;) {
    bool created = true;
    int fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
      created = false;
      // Non-blocking, so a FIFO planted at the name cannot hold us here.
      fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT) continue;  // deleted between the two opens
    }
    if (fd < 0) return {-1, DosError(errno, FileOperation::kOpen, name)};
    struct stat locked {};
    if (fstat(fd, &locked) != 0 || !UsableTemporary(locked)) {
      close(fd);
      return {-1, kDosSharingViolation};
    }
    if (!created) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat named {};
    const auto still_named = [&] {
      return fstat(fd, &locked) == 0 && lstat(name.c_str(), &named) == 0 &&
             locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
    };
    if (const uint16_t failure = WaitForLock(fd, LOCK_EX, wait_ms); failure != 0) {
      // While we waited, the name may have passed to another conversion's
      // file: remove it only while it is still the one this call made.
      if (created && still_named()) unlink(name.c_str());
      close(fd);
      return {-1, failure};
    }
    // The holder before us may have deleted the name while we waited; then
    // our descriptor names a file nobody else can find: open again.
    if (still_named()) {
      if (!UsableTemporary(locked)) {
        close(fd);
        return {-1, kDosSharingViolation};
      }
      return {fd, 0};
    }
    close(fd);
  }
}

}  // namespace

FileSystem::OpenResult PosixFileSystem::Open(const std::string& name, uint16_t open_code) {
  int flags = O_CLOEXEC;
  switch (open_code) {
    case kOpenCreate:
      flags |= O_CREAT | O_TRUNC | O_RDWR;
      break;
    case kOpenCreateNew:
      flags |= O_CREAT | O_EXCL | O_RDWR;
      break;
    case kOpenCreateTemp:
      return OpenLockedTemporary(name, lock_wait_ms_);
    default:
      switch (open_code & 0xFF) {
        case 0:
          flags |= O_RDONLY;
          break;
        case 1:  // write access: opened for reading too, as the image opens do
        case 2:
          flags |= O_RDWR;
          break;
        default:
          return {-1, kDosBadAccessCode};
      }
  }
  int fd;
  do {
    fd = open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int saved = errno;
    // An exclusive create over a directory: DOS refused that as access
    // denied, not as an existing file.
    if (saved == EEXIST && DirectoryExists(name)) return {-1, kDosAccessDenied};
    return {-1, DosError(saved, FileOperation::kOpen, name)};
  }
  // Linux opens a directory for reading; DOS refused it as a file.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return {-1, kDosAccessDenied};
  }
  return {fd, 0};
}

uint16_t PosixFileSystem::Close(int handle) {
  if (close(handle) != 0 && errno != EINTR) return DosError(errno, FileOperation::kWrite);
  return 0;
}

FileSystem::IoResult PosixFileSystem::Read(int handle, void* buf, uint32_t count) {
  auto* out = static_cast<unsigned char*>(buf);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = read(handle, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {done, DosError(errno, FileOperation::kRead)};
    }
    if (n == 0) break;  // end of file
    done += static_cast<uint32_t>(n);
  }
  return {done, 0};
}

FileSystem::IoResult PosixFileSystem::Write(int handle, const void* buf, uint32_t count) {
  if (count == 0) {
    // Linux refuses ftruncate on a read-only descriptor with EINVAL; DOS
    // refused the zero-byte write as access denied.
    if (HandleReadOnly(handle)) return {0, kDosAccessDenied};
    off_t here = lseek(handle, 0, SEEK_CUR);
    if (here < 0 || ftruncate(handle, here) != 0)
      return {0, DosError(errno, FileOperation::kWrite)};
    return {0, 0};
  }
  const auto* in = static_cast<const unsigned char*>(buf);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(handle, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (IsDiskFull(errno)) break;  // DOS: fewer bytes written, no error
      // Kept before the fcntl below, which may set errno itself.
      const int saved = errno;
      ErrnoContext context;
      context.operation = FileOperation::kWrite;
      context.handle_read_only = HandleReadOnly(handle);
      return {done, DosErrorFromErrno(saved, context)};
    }
    done += static_cast<uint32_t>(n);
  }
  return {done, 0};
}

FileSystem::SeekResult PosixFileSystem::Seek(int handle, int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::kStart     ? SEEK_SET
               : from == SeekFrom::kCurrent ? SEEK_CUR
                                            : SEEK_END;
  if (from == SeekFrom::kStart && offset < 0) offset = 0;
  off_t pos = lseek(handle, static_cast<off_t>(offset), whence);
  if (pos < 0 && errno == EINVAL && from != SeekFrom::kStart) {
    pos = lseek(handle, 0, SEEK_SET);  // a position before the start moves to 0
  }
  if (pos < 0) return {0, DosError(errno, FileOperation::kOther)};
  return {static_cast<int64_t>(pos), 0};
}

bool PosixFileSystem::SameFile(int handle_a, int handle_b) {
  struct stat a {
  }, b{};
  return fstat(handle_a, &a) == 0 && fstat(handle_b, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

uint16_t PosixFileSystem::Delete(const std::string& name) {
  if (unlink(name.c_str()) != 0) return DosError(errno, FileOperation::kOther, name);
  return 0;
}

FileSystem::Attributes PosixFileSystem::GetAttributes(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return {};
  return {true, S_ISDIR(st.st_mode)};
}

std::optional<FileIdentity> PosixFileSystem::Identity(int handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> PosixFileSystem::IdentityOfName(const std::string& name) {
  struct stat st {};
  if (lstat(name.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

uint16_t PosixFileSystem::Lock(int handle, LockKind kind) {
  if (kind != LockKind::kExclusiveForRun) {
    return WaitForLock(handle, kind == LockKind::kShared ? LOCK_SH : LOCK_EX, lock_wait_ms_);
  }
  if (const uint16_t failure = WaitForLock(handle, LOCK_EX, 0); failure != 0) return failure;
  // The flag for the others; the flock alone still excludes them where
  // record locks are not kept.
  struct flock flag {};
  flag.l_type = F_WRLCK;
  flag.l_whence = SEEK_SET;
  flag.l_start = kRunFlagByte;
  flag.l_len = 1;
  fcntl(handle, F_OFD_SETLK, &flag);
  return 0;
}

std::optional<int64_t> PosixFileSystem::ModifiedSeconds(int handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return std::nullopt;
  return static_cast<int64_t>(st.st_mtime);
}

FileSystem::ReserveResult PosixFileSystem::Reserve(int handle, int64_t size) {
  // The room is taken without growing the file: until the conversion's
  // record is on storage, a power loss must find the image's bytes and size
  // as they were, and a file grown by zeros at its end is neither the old
  // image nor the new one.
  int rc;
  do {
    rc = fallocate(handle, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
  } while (rc == EINTR);
  if (rc == EOPNOTSUPP || rc == ENOSYS) {
    // A file system without it: the C library's way, which writes zeros.
    do {
      rc = posix_fallocate(handle, 0, static_cast<off_t>(size));
    } while (rc == EINTR);
  }
  if (rc == 0) return {true, 0};
  if (IsDiskFull(rc)) return {false, 0};
  return {false, DosError(rc, FileOperation::kWrite)};
}

uint16_t PosixFileSystem::Sync(int handle) {
  int rc;
  do {
    rc = fdatasync(handle);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return DosError(errno, FileOperation::kWrite);
  return 0;
}

uint16_t PosixFileSystem::SyncFolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosError(errno, FileOperation::kOther, name);
  int rc;
  do {
    rc = fsync(fd);
  } while (rc != 0 && errno == EINTR);
  const int saved = errno;
  close(fd);
  // Some file systems cannot sync a folder and keep their names at once.
  if (rc != 0 && saved != EINVAL && saved != EROFS) return DosError(saved, FileOperation::kWrite);
  return 0;
}

bool PosixFileSystem::KeepsDataOverPowerLoss(const std::string& name) {
  constexpr uint32_t kTmpfsMagic = 0x01021994;
  constexpr uint32_t kRamfsMagic = 0x858458f6;
  struct statfs info {};
  if (statfs(name.c_str(), &info) != 0) return true;
  const auto type = static_cast<uint32_t>(info.f_type);
  return type != kTmpfsMagic && type != kRamfsMagic;
}

FileSystem::OpenResult PosixFileSystem::CreateUnique(const std::string& prefix, std::string& name) {
  for (unsigned count = 0;; ++count) {
    name = prefix + "." + std::to_string(getpid()) + "." + std::to_string(count);
    const int fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, 0};
    // Left by an earlier process of the same number: the next count.
    if (errno == EEXIST && count < 100 && !DirectoryExists(name)) continue;
    if (errno == EINTR) continue;
    return {-1, DosError(errno, FileOperation::kOpen, name)};
  }
}

std::string PosixFileSystem::FullPath(const std::string& name) {
  // Without a current directory a relative name stays as it is: putting
  // another directory in front would read or write a file elsewhere, while
  // the name itself fails to open as it should.
  const std::string cwd = CurrentDirectory();
  if (cwd.empty() && (name.empty() || name[0] != '/')) return name;
  return NormalizePath(cwd, name);
}

uint16_t PosixFileSystem::Rename(const std::string& from, const std::string& to, bool durable) {
  if (rename(from.c_str(), to.c_str()) != 0) return DosError(errno, FileOperation::kOther, to);
  if (!durable) return 0;
  // The new name is only safe once the folder holding it is on storage.
  return SyncFolderOf(to);
}

uint16_t PosixFileSystem::MakeDirectory(const std::string& name) {
  if (mkdir(name.c_str(), 0777) != 0) return DosError(errno, FileOperation::kOther, name);
  const std::string parent = ParentDirectory(NormalizePath(CurrentDirectory(), name));
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DosError(errno, FileOperation::kOther, name);
  const int synced = fsync(fd);
  const int saved = errno;
  close(fd);
  return synced != 0 ? DosError(saved, FileOperation::kWrite) : 0;
}

uint16_t PosixFileSystem::ListFolder(const std::string& name, std::vector<std::string>& names) {
  DIR* folder = opendir(name.c_str());
  if (folder == nullptr) return DosError(errno, FileOperation::kOpen, name);
  names.clear();
  errno = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string found = entry->d_name;
    if (found != "." && found != "..") names.push_back(found);
  }
  const int error = errno;
  closedir(folder);
  return error != 0 ? DosError(error, FileOperation::kRead) : 0;
}

}  // namespace trax
