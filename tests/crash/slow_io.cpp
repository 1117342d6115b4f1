// LD_PRELOAD shim for the crash suite: slows the program under test so that
// a power cut lands in the middle of its work. TRAX_CRASH_READ_US sleeps
// before every pread of the file named by TRAX_CRASH_READ_PATH (the
// emulated disk); TRAX_CRASH_WRITE_US before every write or pwrite of a
// regular file (the image, the map, the temporary file).
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

long Micros(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::atol(value);
}

bool IsReadPath(int fd) {
  const char* path = std::getenv("TRAX_CRASH_READ_PATH");
  struct stat named {};
  struct stat open {};
  return path != nullptr && ::stat(path, &named) == 0 && ::fstat(fd, &open) == 0 &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool IsRegularFile(int fd) {
  struct stat open {};
  return fd > 2 && ::fstat(fd, &open) == 0 && S_ISREG(open.st_mode);
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

ssize_t pread64(int fd, void* buf, size_t count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64");
  static const long us = Micros("TRAX_CRASH_READ_US");
  if (us > 0 && IsReadPath(fd)) usleep(static_cast<useconds_t>(us));
  return next(fd, buf, count, offset);
}

ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
  return pread64(fd, buf, count, offset);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  static const long us = Micros("TRAX_CRASH_WRITE_US");
  if (us > 0 && IsRegularFile(fd)) usleep(static_cast<useconds_t>(us));
  return next(fd, buf, count);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
  static const long us = Micros("TRAX_CRASH_WRITE_US");
  if (us > 0 && IsRegularFile(fd)) usleep(static_cast<useconds_t>(us));
  return next(fd, buf, count, offset);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  return pwrite64(fd, buf, count, offset);
}

}  // extern "C"
