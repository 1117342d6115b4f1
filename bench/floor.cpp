// The floor of a copy between an emulated disk and an image: one process
// making only the transfers the copy needs, one track side at a time into a
// page-aligned buffer, as the copies do. No messages, no retries, no checks
// of the disk's boot sector. What a command must force onto storage before
// it reports success is forced here too.
//
//   trax_floor read DISK IMAGE SIDE_BYTES    DISK into IMAGE (made new):
//                                            a pread and a write per side,
//                                            then fdatasync of IMAGE and
//                                            fsync of its folder
//   trax_floor write IMAGE DISK SIDE_BYTES   IMAGE onto DISK, each side read
//                                            back and compared: a read, a
//                                            pwrite and a pread per side,
//                                            then fdatasync of DISK
//   trax_floor convert RAW IMAGE SIDE_BYTES  the writes and syncs of an
//                                            in-place conversion of IMAGE
//                                            into RAW's bytes (no decoding):
//                                            the temporary file in the
//                                            current folder side by side and
//                                            forced, its record forced, the
//                                            folder forced; IMAGE rewritten
//                                            from the temporary file in
//                                            32 KiB pieces, cut, forced; the
//                                            record removed, the folder
//                                            forced; the temporary file
//                                            removed
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kLargestSide = 32768;
alignas(4096) unsigned char side[kLargestSide];
alignas(4096) unsigned char back[kLargestSide];

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

// Whole transfers only: a regular file gives them at once.
void Exactly(ssize_t done, size_t wanted, const char* what) {
  if (done < 0) Fail(what);
  if (static_cast<size_t>(done) != wanted) {
    std::fprintf(stderr, "%s: %zd of %zu bytes\n", what, done, wanted);
    std::exit(1);
  }
}

void SyncFolderOf(const char* name) {
  const char* slash = std::strrchr(name, '/');
  std::string folder = slash == nullptr ? "." : std::string(name, slash == name ? 1 : slash - name);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) Fail(folder.c_str());
  close(fd);
}

int Read(const char* disk_name, const char* image_name, size_t side_bytes) {
  int disk = open(disk_name, O_RDONLY | O_CLOEXEC);
  if (disk < 0) Fail(disk_name);
  struct stat st {};
  if (fstat(disk, &st) != 0) Fail(disk_name);
  int image = open(image_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (image < 0) Fail(image_name);
  for (off_t at = 0; at + static_cast<off_t>(side_bytes) <= st.st_size;
       at += static_cast<off_t>(side_bytes)) {
    Exactly(pread(disk, side, side_bytes, at), side_bytes, "pread");
    Exactly(write(image, side, side_bytes), side_bytes, "write");
  }
  if (fdatasync(image) != 0) Fail(image_name);
  SyncFolderOf(image_name);
  if (close(image) != 0) Fail(image_name);
  close(disk);
  return 0;
}

int Write(const char* image_name, const char* disk_name, size_t side_bytes) {
  int image = open(image_name, O_RDONLY | O_CLOEXEC);
  if (image < 0) Fail(image_name);
  int disk = open(disk_name, O_RDWR | O_CLOEXEC);
  if (disk < 0) Fail(disk_name);
  for (off_t at = 0;; at += static_cast<off_t>(side_bytes)) {
    ssize_t got = read(image, side, side_bytes);
    if (got == 0) break;
    Exactly(got, side_bytes, "read");
    Exactly(pwrite(disk, side, side_bytes, at), side_bytes, "pwrite");
    Exactly(pread(disk, back, side_bytes, at), side_bytes, "pread");
    if (std::memcmp(side, back, side_bytes) != 0) {
      std::fprintf(stderr, "side at %lld reads back otherwise\n", static_cast<long long>(at));
      return 1;
    }
  }
  if (fdatasync(disk) != 0) Fail(disk_name);
  if (close(disk) != 0) Fail(disk_name);
  close(image);
  return 0;
}

int Convert(const char* raw_name, const char* image_name, size_t side_bytes) {
  const char* temporary_name = "~IMG~HD~.TMP";
  const char* record_name = "~IMG~HD~.REC";
  int raw = open(raw_name, O_RDONLY | O_CLOEXEC);
  if (raw < 0) Fail(raw_name);
  int temporary = open(temporary_name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (temporary < 0) Fail(temporary_name);
  off_t size = 0;
  for (;;) {
    ssize_t got = read(raw, side, side_bytes);
    if (got == 0) break;
    Exactly(got, side_bytes, "read");
    Exactly(write(temporary, side, side_bytes), side_bytes, "write");
    size += static_cast<off_t>(side_bytes);
  }
  close(raw);
  if (fdatasync(temporary) != 0) Fail(temporary_name);
  char record[256];
  const int length =
      std::snprintf(record, sizeof record, "conversion record\nimage %s\nbytes %lld\n", image_name,
                    static_cast<long long>(size));
  int note = open(record_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (note < 0) Fail(record_name);
  Exactly(write(note, record, static_cast<size_t>(length)), static_cast<size_t>(length), "write");
  if (fdatasync(note) != 0 || close(note) != 0) Fail(record_name);
  SyncFolderOf(temporary_name);
  int image = open(image_name, O_RDWR | O_CLOEXEC);
  if (image < 0) Fail(image_name);
  static unsigned char piece[32768];
  for (off_t at = 0; at < size; at += static_cast<off_t>(sizeof piece)) {
    const size_t count = static_cast<size_t>(std::min<off_t>(sizeof piece, size - at));
    Exactly(pread(temporary, piece, count, at), count, "pread");
    Exactly(pwrite(image, piece, count, at), count, "pwrite");
  }
  if (ftruncate(image, size) != 0 || fdatasync(image) != 0 || close(image) != 0) {
    Fail(image_name);
  }
  if (unlink(record_name) != 0) Fail(record_name);
  SyncFolderOf(record_name);
  if (unlink(temporary_name) != 0) Fail(temporary_name);
  close(temporary);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: trax_floor read DISK IMAGE SIDE_BYTES\n"
                 "       trax_floor write IMAGE DISK SIDE_BYTES\n"
                 "       trax_floor convert RAW IMAGE SIDE_BYTES\n");
    return 2;
  }
  const size_t side_bytes = std::strtoul(argv[4], nullptr, 10);
  if (side_bytes == 0 || side_bytes > kLargestSide) {
    std::fprintf(stderr, "trax_floor: SIDE_BYTES from 1 to %zu\n", kLargestSide);
    return 2;
  }
  if (std::strcmp(argv[1], "read") == 0) return Read(argv[2], argv[3], side_bytes);
  if (std::strcmp(argv[1], "write") == 0) return Write(argv[2], argv[3], side_bytes);
  if (std::strcmp(argv[1], "convert") == 0) return Convert(argv[2], argv[3], side_bytes);
  std::fprintf(stderr, "trax_floor: read, write or convert, not %s\n", argv[1]);
  return 2;
}
