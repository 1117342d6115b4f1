/*
 * Moves small files whole between strings and a FileSystem, handing back the first DOS error met,
 * or 0. Replacing and appending share one chunked write loop and sync only after it succeeds.
 * Functions given a path close the handle they open on success and failure alike; appending leaves
 * the caller's handle open.
 */
#include "app/traximg/whole_file.h"

#include <algorithm>

namespace trax {

namespace {

constexpr uint32_t kChunk = 1 << 16;

uint16_t WriteAll(FileSystem& files, int handle, const std::string& text) {
  // 70000 bytes go out as 65536 and then 4464. Empty text makes no write at all, which matters
  // because a zero-byte write cuts the file.
  for (size_t done = 0; done < text.size();) {
    const auto count = static_cast<uint32_t>(std::min<size_t>(kChunk, text.size() - done));
    const FileSystem::IoResult written = files.Write(handle, text.data() + done, count);
    if (written.dos_error != 0) return written.dos_error;
    if (written.count != count) return kWholeFileShort;
    done += count;
  }
  return 0;
}

}  // namespace

uint16_t ReadWholeFile(FileSystem& files, const std::string& path, std::string& text) {
  const FileSystem::OpenResult opened = files.Open(path, kOpenRead);
  if (opened.handle < 0) return opened.dos_error;
  // A failed open leaves the caller's text untouched; a later read error leaves the bytes read so
  // far.
  text.clear();
  uint16_t error = 0;
  char buffer[kChunk];
  for (;;) {
    const FileSystem::IoResult read = files.Read(opened.handle, buffer, kChunk);
    if (read.dos_error != 0) {
      error = read.dos_error;
      break;
    }
    text.append(buffer, read.count);
    // A short read marks the end, so a file of exactly 65536 bytes takes a second read that
    // returns 0.
    if (read.count < kChunk) break;
  }
  files.Close(opened.handle);
  return error;
}

uint16_t ReplaceWholeFile(FileSystem& files, const std::string& path, const std::string& text) {
  const std::string fresh = path + ".new";
  const FileSystem::OpenResult opened = files.Open(fresh, kOpenCreate);
  if (opened.handle < 0) return opened.dos_error;
  uint16_t error = WriteAll(files, opened.handle, text);
  if (error == 0) error = files.Sync(opened.handle);
  const uint16_t closed = files.Close(opened.handle);
  // A close error counts too, but never hides an earlier one.
  if (error == 0) error = closed;
  if (error != 0) {
    files.Delete(fresh);
    return error;
  }
  return files.Rename(fresh, path, true);
}

uint16_t AppendToFile(FileSystem& files, int handle, const std::string& text) {
  const FileSystem::SeekResult end = files.Seek(handle, 0, SeekFrom::kEnd);
  if (end.dos_error != 0) return end.dos_error;
  if (const uint16_t error = WriteAll(files, handle, text); error != 0) {
    // A line cut short would be glued to the next one: the file ends where
    // it ended before. A resume drops what a kill leaves.
    files.Seek(handle, end.position, SeekFrom::kStart);
    // Writing zero bytes ends the file at the current position, hence the seek first.
    files.Write(handle, nullptr, 0);
    return error;
  }
  return files.Sync(handle);
}

int64_t FileSize(FileSystem& files, const std::string& path, uint16_t& error) {
  const FileSystem::OpenResult opened = files.Open(path, kOpenRead);
  if (opened.handle < 0) {
    error = opened.dos_error;
    return -1;
  }
  const FileSystem::SeekResult end = files.Seek(opened.handle, 0, SeekFrom::kEnd);
  files.Close(opened.handle);
  error = end.dos_error;
  return end.dos_error == 0 ? end.position : -1;
}

}  // namespace trax
