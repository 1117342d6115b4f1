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
// How often, at the most, a running rescue forces image and map onto storage.
constexpr uint32_t kSyncSeconds = 5;

}  // namespace

RescueImage::RescueImage(Platform& platform, Console& errors, std::string image_path,
                         std::string map_path, std::vector<std::string> command_line,
                         const Stopwatch& stopwatch)
    : platform_(platform),
      errors_(errors),
      image_(platform.files, errors, std::move(image_path), kErrImageWriteFailed),
      map_path_(std::move(map_path)),
      command_line_(std::move(command_line)),
      stopwatch_(stopwatch) {}

void RescueImage::Resume() {
  std::string text;
  {
    CheckedFile map(platform_.files, errors_, map_path_, kCodeDiskWriteFailed);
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
  // Sectors of states other tools write count as not yet read.
  map_.sectors = SectorStates(*read, (read->End() + kSectorBytes - 1) / kSectorBytes);
  for (char& state : map_.sectors) {
    if (state != kSectorRead && state != kSectorBad) state = kSectorUntried;
  }
  map_.current_pos = read->current_pos;
  map_.current_status = read->current_status;
  map_.current_pass = read->current_pass;
  image_.Open(kOpenReadWrite);
}

bool RescueImage::ReadBootSector(uint8_t* out) {
  return image_.ReadAt(0, out, kSectorBytes) == kSectorBytes;
}

void RescueImage::Prepare(bool resume, const Geometry& geometry) {
  const uint32_t total = geometry.TotalSectors();
  if (resume && map_.sectors.size() != total) EndWithFailure(errors_, kErrInvalidImage, map_path_);
  if (!resume) {
    map_.sectors.assign(total, kSectorUntried);
    // Exclusive: a file that appeared since the test is not overwritten.
    const uint16_t error = image_.TryOpen(kOpenCreateNew);
    if (error == kDosFileExists) FileExistsAlready(platform_.console, image_.path());
    if (error != 0) image_.Fail(error);
    Checkpoint();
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
    s += count;
  }
}

void RescueImage::WriteSectors(uint32_t first_sector, const uint8_t* data, uint32_t count) {
  image_.WriteAt(int64_t{first_sector} * kSectorBytes, data, count * kSectorBytes);
  std::fill_n(map_.sectors.begin() + first_sector, count, kSectorRead);
}

void RescueImage::Checkpoint(bool durable) {
  const uint32_t now = stopwatch_.Seconds();
  durable = durable || now - synced_seconds_ >= kSyncSeconds;
  if (durable) {
    image_.Sync();
    synced_seconds_ = now;
  }
  const std::string fresh = map_path_ + ".new";
  {
    CheckedFile map(platform_.files, errors_, fresh, kCodeDiskWriteFailed);
    map.Open(kOpenCreate);
    const std::string text = FormatMapfile(
        {map_.current_pos, map_.current_status, map_.current_pass, BlocksOfSectors(map_.sectors)},
        command_line_);
    map.WriteAt(0, text.data(), static_cast<uint32_t>(text.size()));
    if (durable) map.Sync();
    map.Close();
  }
  if (const uint16_t error = platform_.files.Rename(fresh, map_path_, durable); error != 0) {
    EndWithFailure(errors_, static_cast<int16_t>(error), map_path_);
  }
}

void RescueImage::Complete(const Geometry& geometry) {
  map_.current_pos = geometry.Bytes();
  map_.current_status = '+';
  Checkpoint(true);
  image_.Close();
}

uint32_t RescueImage::Count(char state) const {
  return static_cast<uint32_t>(std::count(map_.sectors.begin(), map_.sectors.end(), state));
}

}  // namespace trax
