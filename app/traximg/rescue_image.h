#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/traximg/progress.h"
#include "app/traximg/report.h"
#include "geometry/geometry.h"
#include "image/rescue_map.h"
#include "platform/platform.h"
#include "util/program_end.h"

namespace trax {

// The states of a sector in a rescue's map, in the map's own words.
inline constexpr char kSectorRead = kMapFinished;
inline constexpr char kSectorBad = kMapBadSector;      // failed when read on its own
inline constexpr char kSectorFailed = kMapNonTrimmed;  // failed with its track side, not yet alone
inline constexpr char kSectorUntried = kMapNonTried;   // never read

// The map in memory: one state per sector.
struct RescueMap {
  std::vector<char> sectors;
  uint64_t current_pos = 0;
  // The phase: '?' reading what was never tried, '*' splitting what failed
  // with its track side, '-' retrying bad sectors, '+' finished.
  char current_status = '?';
  uint32_t current_pass = 1;
};

// Writes through the file seam, ending the program with the catalogue's
// report on any failure; a short write (a full disk) under `short_code`.
class CheckedFile {
 public:
  // Opened by `name` as given (the kernel resolves it); messages show
  // `path`, the full one.
  CheckedFile(FileSystem& files, Console& errors, std::string path, int16_t short_code,
              std::string name = {})
      : files_(files),
        errors_(errors),
        path_(std::move(path)),
        name_(name.empty() ? path_ : std::move(name)),
        short_code_(short_code) {}
  ~CheckedFile() {
    if (handle_ >= 0) files_.Close(handle_);
  }
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  void Open(uint16_t code) {
    if (const uint16_t error = TryOpen(code); error != 0) Fail(error);
  }
  // Takes on a handle opened elsewhere.
  void Adopt(int handle) { handle_ = handle; }
  int handle() const { return handle_; }
  uint16_t TryOpen(uint16_t code) {
    const FileSystem::OpenResult opened = files_.Open(name_, code);
    if (opened.handle >= 0) handle_ = opened.handle;
    return opened.handle >= 0 ? 0 : opened.dos_error;
  }
  int64_t Size() {
    const FileSystem::SeekResult end = files_.Seek(handle_, 0, SeekFrom::kEnd);
    if (end.dos_error != 0) Fail(end.dos_error);
    return end.position;
  }
  void WriteAt(int64_t position, const void* data, uint32_t count) {
    const FileSystem::SeekResult seek = files_.Seek(handle_, position, SeekFrom::kStart);
    if (seek.dos_error != 0) Fail(seek.dos_error);
    const FileSystem::IoResult done = files_.Write(handle_, data, count);
    if (done.dos_error != 0) Fail(done.dos_error);
    if (done.count != count) Fail(short_code_);
  }
  // Bytes from `position`; fewer at the end of the file.
  uint32_t ReadAt(int64_t position, void* data, uint32_t count) {
    const FileSystem::SeekResult seek = files_.Seek(handle_, position, SeekFrom::kStart);
    if (seek.dos_error != 0) Fail(seek.dos_error);
    const FileSystem::IoResult done = files_.Read(handle_, data, count);
    if (done.dos_error != 0) Fail(done.dos_error);
    return done.count;
  }
  void Sync() {
    if (const uint16_t error = files_.Sync(handle_); error != 0) Fail(error);
  }
  void Close() {
    const int handle = handle_;
    handle_ = -1;
    if (const uint16_t error = files_.Close(handle); error != 0) Fail(error);
  }
  [[noreturn]] void Fail(int16_t code) { EndWithFailure(errors_, code, path_); }
  [[noreturn]] void Fail(uint16_t code) { Fail(static_cast<int16_t>(code)); }
  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }

 private:
  FileSystem& files_;
  Console& errors_;
  std::string path_;
  std::string name_;
  int16_t short_code_;
  int handle_ = -1;
};

// A rescue's image and its map, kept in agreement: every sector the map
// calls read holds the disk's bytes, every other one its unread marker.
// Every failure of either file ends the program with the catalogue's report.
class RescueImage {
 public:
  // The files are opened by their names as given; messages show their full
  // paths.
  struct Names {
    std::string image;
    std::string image_path;
    std::string map;
    std::string map_path;
  };
  RescueImage(Platform& platform, Console& errors, Names names,
              std::vector<std::string> command_line, const Stopwatch& stopwatch);

  // Every way in takes the image for the whole run (LockKind::
  // kExclusiveForRun): another rescue, a conversion or a reader holding it
  // ends the program at once, status 5, with a line naming it as in use.
  //
  // A resume: the image opened for writing and taken, then the map read (a
  // text that is no map ends the program).
  void Resume();
  // An image left without its map, taken for a new rescue when it holds
  // nothing (a run stopped before its first checkpoint); any other is
  // refused as existing already (status 249), untouched.
  void AdoptEmptyImage();
  // Whether the map calls sector 0 read, and that sector from the image
  // (false when the image ends before its end).
  bool HoldsBootSector() const { return !map_.sectors.empty() && map_.sectors[0] == kSectorRead; }
  bool ReadBootSector(uint8_t* out) { return ReadSectors(0, 1, out); }
  // Sectors as the image holds them now; false when it ends before them.
  bool ReadSectors(uint32_t first_sector, uint32_t count, uint8_t* out);
  // Makes the pair for `geometry`. A new rescue creates the image
  // exclusively (unless it adopted an empty one) and makes the first
  // checkpoint at once, before the image grows, so a run stopped from there
  // on leaves a pair the same command resumes; then the disk's
  // `boot_sector` (when it was read for the geometry) goes in and a second
  // checkpoint claims it, so that a resume can tell the disk again. The image
  // is then full size before anything is read, every sector not read
  // holding its marker: a sector written later lands in its place, and no
  // gap of zeros ever stands for data. At a resume (whose map must be of
  // this geometry) only what lies past the image's end is added.
  void Prepare(bool resume, const Geometry& geometry, const std::vector<uint8_t>& boot_sector);

  // Sectors read from the disk into their place, marked read.
  void WriteSectors(uint32_t first_sector, const uint8_t* data, uint32_t count);
  void MarkBad(uint32_t sector) { map_.sectors[sector] = kSectorBad; }
  // Sectors that failed with their track side, left for the sector pass.
  void MarkFailed(uint32_t first_sector, uint32_t count) {
    std::fill_n(map_.sectors.begin() + first_sector, count, kSectorFailed);
  }
  // Where the rescue stands, as the map's status line says it.
  void SetPosition(uint64_t byte) { map_.current_pos = byte; }
  void SetPhase(char status, uint32_t pass) {
    map_.current_status = status;
    map_.current_pass = pass;
  }

  // The checkpoint, in this order: the image forced onto storage; the map
  // written to a new file of its own (created exclusively under a name no
  // other process uses, so no planted link is followed) and forced; that
  // file renamed over the map; the folder forced when the pair first
  // exists and at the last checkpoint, so the names are stored once the
  // rescue reports. So the map on storage never claims a sector whose bytes
  // are not there, whatever moment a power loss or a kill strikes. kDue
  // (while reading): made only when a second has passed since the last, so
  // at most about the last second is read again, and a good disk costs
  // little more than its reading. kNow: whatever the time (the start,
  // before the sector pass). kLast: the end or an interruption.
  enum class When { kDue, kNow, kLast };
  void Checkpoint(When when = When::kDue);
  // The finished map, durable, and the image closed.
  void Complete(const Geometry& geometry);

  const RescueMap& map() const { return map_; }
  uint32_t Count(char state) const;
  const std::string& path() const { return image_.path(); }

 private:
  Platform& platform_;
  Console& errors_;
  CheckedFile image_;
  std::string map_name_;
  std::string map_path_;
  std::vector<std::string> command_line_;
  const Stopwatch& stopwatch_;
  RescueMap map_;
  bool adopted_ = false;                // an empty image taken over, not created
  bool checkpointed_ = false;           // the pair exists on storage
  bool image_written_ = true;           // since the last checkpoint (a resume: unknown)
  uint32_t checkpoint_hundredths_ = 0;  // since the start, at the last checkpoint
};

}  // namespace trax
