#include "app/traximg/rescue_image.h"

#include <algorithm>
#include <optional>

#include "app/traximg/report.h"
#include "image/disk_image.h"
#include "image/unread_marker.h"
#include "messages/codes.h"

namespace trax {

namespace {

constexpr uint32_t kMaxMapBytes = 1 << 20;  // far more than any floppy's map
// How often, at the most, a running rescue makes a checkpoint.
constexpr uint32_t kCheckpointHundredths = 100;

// The folder part of a name as given ("" for one in the current folder).
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The image held for the run, or the program ends: another program has it.
void TakeForRun(FileSystem& files, Console& errors, CheckedFile& image) {
  const uint16_t locked = files.Lock(image.handle(), LockKind::kExclusiveForRun);
  if (locked == 0) return;
  if (locked == kDosLockViolation) {
    errors.WriteErrorText("Der Diskettenabzug ");
    errors.WriteErrorName(image.path());
    errors.WriteErrorText(" ist in Gebrauch: ein anderes Programm hält ihn.\n");
    image.Fail(kDosAccessDenied);
  }
  image.Fail(locked);
}

}  // namespace

RescueImage::RescueImage(Platform& platform, Console& errors, Names names,
                         std::vector<std::string> command_line, const Stopwatch& stopwatch)
    : platform_(platform),
      errors_(errors),
      image_(platform.files, errors, std::move(names.image_path), kErrImageWriteFailed,
             std::move(names.image)),
      map_name_(std::move(names.map)),
      map_path_(std::move(names.map_path)),
      command_line_(std::move(command_line)),
      stopwatch_(stopwatch) {}

void RescueImage::Resume() {
  // Taken before the map is read: a rescue that held it until now has left
  // its last checkpoint there.
  image_.Open(kOpenReadWrite);
  TakeForRun(platform_.files, errors_, image_);
  std::string text;
  {
    CheckedFile map(platform_.files, errors_, map_path_, kCodeDiskWriteFailed, map_name_);
    map.Open(kOpenRead);
    const int64_t size = map.Size();
    if (size > kMaxMapBytes) EndWithFailure(errors_, kErrInvalidImage, map_path_);
    text.resize(static_cast<size_t>(size));
    if (map.ReadAt(0, text.data(), static_cast<uint32_t>(size)) != size) {
      EndWithFailure(errors_, kErrInvalidImage, map_path_);
    }
    map.Close();
  }
  const std::optional<Mapfile> read = ParseMapfile(text);
  if (!read) EndWithFailure(errors_, kErrInvalidImage, map_path_);
  // The states of other tools' maps fold into ours: '/' is failed and not
  // yet read alone, as '*'.
  map_.sectors = SectorStates(*read, (read->End() + kSectorBytes - 1) / kSectorBytes);
  map_.current_pos = read->current_pos;
  map_.current_status = read->current_status;
  map_.current_pass = read->current_pass;
  checkpointed_ = true;
}

void RescueImage::AdoptEmptyImage() {
  image_.Open(kOpenReadWrite);
  TakeForRun(platform_.files, errors_, image_);
  if (image_.Size() != 0) {
    image_.Close();
    FileExistsAlready(platform_.console, image_.path());
  }
  adopted_ = true;
}

bool RescueImage::ReadSectors(uint32_t first_sector, uint32_t count, uint8_t* out) {
  const uint32_t bytes = count * kSectorBytes;
  for (uint32_t done = 0; done < bytes;) {
    const uint32_t got =
        image_.ReadAt(int64_t{first_sector} * kSectorBytes + done, out + done, bytes - done);
    if (got == 0) return false;
    done += got;
  }
  return true;
}

void RescueImage::Prepare(bool resume, const Geometry& geometry,
                          const std::vector<uint8_t>& boot_sector) {
  const uint32_t total = geometry.TotalSectors();
  if (resume && map_.sectors.size() != total) EndWithFailure(errors_, kErrInvalidImage, map_path_);
  if (!resume) {
    map_.sectors.assign(total, kSectorUntried);
    if (!adopted_) {
      // Exclusive: a file that appeared since the test is not overwritten.
      const uint16_t error = image_.TryOpen(kOpenCreateNew);
      if (error == kDosFileExists) FileExistsAlready(platform_.console, image_.path());
      if (error != 0) image_.Fail(error);
      TakeForRun(platform_.files, errors_, image_);
    }
    image_written_ = false;  // empty: nothing of it to force yet
    Checkpoint(When::kNow);
    if (!boot_sector.empty()) {
      WriteSectors(0, boot_sector.data(), 1);
      Checkpoint(When::kNow);
    }
  }
  // At a resume a last sector cut short is completed too, so nothing the
  // image holds changes.
  const int64_t size = image_.Size();
  const uint32_t present = static_cast<uint32_t>(std::min<int64_t>(size / kSectorBytes, total));
  for (uint32_t s = present; s < total; ++s) {
    // A sector the image does not hold cannot count as read.
    if (map_.sectors[s] == kSectorRead) map_.sectors[s] = kSectorUntried;
  }
  const uint8_t per_side = geometry.sectors_per_track;
  std::vector<uint8_t> markers(size_t{per_side} * kSectorBytes);
  for (uint32_t s = present; s < total;) {
    const uint32_t side_end = (s / per_side + 1) * per_side;
    const uint32_t count = std::min(side_end, total) - s;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t sector = s + i;
      const TrackSidePlace place = geometry.PlaceOf(static_cast<uint16_t>(sector / per_side));
      UnreadSectorMarker(place.cylinder, place.head, static_cast<uint8_t>(sector % per_side + 1),
                         markers.data() + size_t{i} * kSectorBytes);
    }
    image_.WriteAt(int64_t{s} * kSectorBytes, markers.data(), count * kSectorBytes);
    image_written_ = true;
    s += count;
  }
}

void RescueImage::WriteSectors(uint32_t first_sector, const uint8_t* data, uint32_t count) {
  image_.WriteAt(int64_t{first_sector} * kSectorBytes, data, count * kSectorBytes);
  image_written_ = true;
  std::fill_n(map_.sectors.begin() + first_sector, count, kSectorRead);
}

void RescueImage::Checkpoint(When when) {
  const uint32_t now = stopwatch_.Hundredths();
  if (when == When::kDue && checkpointed_ && now - checkpoint_hundredths_ < kCheckpointHundredths) {
    return;
  }
  // An image written since the last checkpoint; an empty new one holds
  // nothing to force (its name goes with the folder).
  if (image_written_) image_.Sync();
  image_written_ = false;
  std::string fresh;
  const FileSystem::OpenResult created = platform_.files.CreateUnique(map_name_ + ".new", fresh);
  if (created.handle < 0)
    EndWithFailure(errors_, static_cast<int16_t>(created.dos_error), map_path_);
  {
    CheckedFile map(platform_.files, errors_, fresh, kCodeDiskWriteFailed);
    map.Adopt(created.handle);
    const std::string text = FormatMapfile(
        {map_.current_pos, map_.current_status, map_.current_pass, BlocksOfSectors(map_.sectors)},
        command_line_);
    map.WriteAt(0, text.data(), static_cast<uint32_t>(text.size()));
    map.Sync();
    map.Close();
  }
  const bool folder = when == When::kLast || !checkpointed_;
  if (const uint16_t error = platform_.files.Rename(fresh, map_name_, folder); error != 0) {
    EndWithFailure(errors_, static_cast<int16_t>(error), map_path_);
  }
  // The image's name too, where the map lies elsewhere.
  if (!checkpointed_ && FolderOf(image_.name()) != FolderOf(map_name_)) {
    if (const uint16_t error = platform_.files.SyncFolderOf(image_.name()); error != 0) {
      image_.Fail(error);
    }
  }
  checkpointed_ = true;
  checkpoint_hundredths_ = now;
}

void RescueImage::Complete(const Geometry& geometry) {
  map_.current_pos = geometry.Bytes();
  map_.current_status = '+';
  Checkpoint(When::kLast);
  image_.Close();
}

uint32_t RescueImage::Count(char state) const {
  return static_cast<uint32_t>(std::count(map_.sectors.begin(), map_.sectors.end(), state));
}

}  // namespace trax
