#include "image/creation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/disk_formats.h"
#include "image/boot_sector.h"
#include "image/bpb.h"
#include "image/directory_entry.h"
#include "image/disk_image.h"
#include "util/le.h"

namespace trax {

namespace {

constexpr uint8_t kDataAreaFill = 0xF6;

// The root directory's one entry: the disk's volume label, stamped with the
// time and date of creation in the directory's packed form. The clock is
// read date, time, date: when the date changed in between (midnight), the
// time is read again, so both belong to the same day.
void MakeLabelEntry(const uint8_t* boot, Clock& clock, uint8_t* entry) {
  DirectoryEntry label;
  std::memcpy(label.name, boot + kBootVolumeLabel, kBootVolumeLabelBytes);
  label.attributes = kAttributeVolumeLabel;
  CalendarDate d = clock.Date();
  TimeOfDay t = clock.Time();
  const CalendarDate after = clock.Date();
  if (after != d) {
    d = after;
    t = clock.Time();
  }
  label.time = EncodeDosTime({t.hour, t.minute, t.second});
  // DOS dates hold the years 1980 to 2107; a clock outside them (a machine
  // without a set clock reads 1970) is held at the nearest end instead of
  // wrapping into a date decades away.
  label.date =
      EncodeDosDate({static_cast<unsigned>(std::clamp<int>(d.year, 1980, 2107)), d.month, d.day});
  WriteDirectoryEntry(label, entry);
}

}  // namespace

void WriteFill(FileStream& stream, uint8_t* buffer, uint8_t value, uint32_t count) {
  std::memset(buffer, value, kTrackBufferBytes);
  while (count > 0 && stream.Status == 0) {
    const uint32_t piece = std::min<uint32_t>(count, kTrackBufferBytes);
    stream.Write(buffer, static_cast<uint16_t>(piece));
    count -= piece;
  }
}

void DiskImage::CreateImage(uint16_t& SizeKB) {
  ImageKind = kKindRaw;
  const DiskFormat* format = FindFormatOfSize(SizeKB);
  if (format == nullptr) {
    format = FindFormatOfSize(kFallbackImageSizeKB);
    SizeKB = kFallbackImageSizeKB;
  }
  MakeBootSector(BootSector, format->geometry, clock_);
  const Bpb b = ReadBpb(BootSector);
  const uint16_t track_size = TrackSize();
  const uint16_t track_count = TrackCount();

  for (int i = 0; i < b.reserved_sectors; ++i) {
    Write(BootSector, kSectorBytes);
    if (Status != 0) return;
  }
  const auto fat_length = static_cast<uint16_t>(b.sectors_per_fat * b.bytes_per_sector);
  // The two reserved FAT12 entries: the media byte, then the end-of-chain
  // mark. Zeros there make every checker call both copies corrupt.
  FatBuffer[0] = BootSector[kBpbMedia];
  FatBuffer[1] = 0xFF;
  FatBuffer[2] = 0xFF;
  for (int i = 0; i < b.fat_count; ++i) {
    Write(FatBuffer, fat_length);
    if (Status != 0) return;
  }
  uint8_t label[kDirectoryEntryBytes];
  MakeLabelEntry(BootSector, clock_, label);
  Write(label, kDirectoryEntryBytes);
  if (Status != 0) return;
  const uint32_t root_length = b.root_entries * uint32_t{kDirectoryEntryBytes};
  WriteFill(*this, TrackBuffer, 0, root_length - uint32_t{kDirectoryEntryBytes});
  if (Status != 0) return;

  const uint32_t written =
      b.reserved_sectors * kSectorBytes + b.fat_count * uint32_t{fat_length} + root_length;
  const uint32_t disk_bytes = uint32_t{track_count} * track_size;
  WriteFill(*this, TrackBuffer, kDataAreaFill, disk_bytes > written ? disk_bytes - written : 0);

  Seek(0);
  Flush();
  if (Status != 0) return;
  CachedTrack = -1;
  LayOutRawTracks(track_count, track_size, track_count < kTrackSides ? GetSize() : 0);
}

}  // namespace trax
