#include "image/bpb.h"
#include "image/bpb_check.h"
#include "image/disk_image.h"

namespace trax {

namespace {

// A header in front of the boot sector is searched up to this many bytes.
constexpr int32_t kMaxHeaderBytes = 10000;
// Every candidate of the search, the last one (at 10000) included.
constexpr uint32_t kSearchedBytes = kMaxHeaderBytes + sizeof(DiskImage::BootSector);

}  // namespace

bool DiskImage::DetectRaw() {
  ImageKind = kKindRaw;
  // A failure left by an earlier check is forgotten: only this one counts.
  Error(kStatusOk, 0);

  Seek(DataOffset);
  Read(BootSector, sizeof BootSector);
  if (Status != 0) return false;
  if (!BootSectorUsable(BootSector)) return false;
  if (!raw_found_) {
    const Bpb found = ReadBpb(BootSector);
    raw_found_ = true;
    raw_fat_end_ = DataOffset + (int64_t{found.reserved_sectors} +
                                 int64_t{found.fat_count} * found.sectors_per_fat) *
                                    found.bytes_per_sector;
    raw_root_end_ = raw_fat_end_ + int64_t{found.root_entries} * 32;
  }

  const uint16_t track_count = TrackCount();
  const uint16_t track_size = TrackSize();
  LayOutRawTracks(track_count, track_size, track_count < kTrackSides ? GetSize() : 0);
  // The table now describes another layout; what the cache holds is stale.
  CachedTrack = -1;

  LoadFats();
  if (Status != 0) return false;

  const Bpb b = ReadBpb(BootSector);
  const int64_t available = static_cast<int64_t>(GetSize()) - DataOffset;
  const int64_t disk_bytes = static_cast<int64_t>(b.total_sectors) * b.bytes_per_sector;
  if (disk_bytes > available) {
    ImageKind = kKindRawShort;
    TrailingBytes = 0;
  } else {
    ImageKind = kKindRaw;
    TrailingBytes = static_cast<int32_t>(available - disk_bytes);
  }
  return true;
}

void DiskImage::LayOutRawTracks(uint16_t track_count, uint16_t track_size, int32_t end_position) {
  for (int n = 0; n < kTrackSides; ++n) {
    if (n < track_count) {
      TrackTable[n] = TrackEntry{DataOffset + n * int32_t{track_size}, track_size};
    } else {
      TrackTable[n] = TrackEntry{end_position, 0};
    }
  }
}

void DiskImage::FindBootSector() {
  // The candidates are looked at in one read of the file's start: a seek
  // and a read at each of 10000 offsets made a header cost 20000 system
  // calls. A candidate that fails the boot sector tests changes nothing a
  // later DetectRaw does not set again, so only those that pass are tried
  // in full. An offset the read did not cover (a shorter file, a failed
  // read) is tried as before, so its failure is the one it always was.
  uint8_t start[kSearchedBytes];
  uint32_t covered = 0;
  if (files_.Seek(Handle, 0, SeekFrom::kStart).dos_error == 0) {
    covered = files_.Read(Handle, start, kSearchedBytes).count;
  }
  for (DataOffset = 0; DataOffset < kMaxHeaderBytes; ++DataOffset) {
    const bool in_start = static_cast<uint32_t>(DataOffset) + sizeof BootSector <= covered;
    if (in_start && !BootSectorUsable(start + DataOffset)) continue;
    if (DetectRaw()) break;
  }
  // The offset found (or the last candidate, 10000) is tried once more, so
  // the state left behind is that of a complete run at that offset.
  if (!DetectRaw() && Status == 0) Error(kStatusInitError, kErrInvalidImage);
}

}  // namespace trax
