#include "image/creation.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/boot_sector.h"
#include "image/bpb.h"
#include "image/disk_image.h"
#include "util/le.h"

namespace trax {

namespace {

// 20 x 84 is 1680 KB too; 21 x 80 is the one made for that size.
constexpr std::array<ImageSize, 34> kImageSizes = {{
    {720, 9, 80},   {729, 9, 81},   {738, 9, 82},   {747, 9, 83},   {756, 9, 84},   {800, 10, 80},
    {810, 10, 81},  {820, 10, 82},  {830, 10, 83},  {840, 10, 84},  {1200, 15, 80}, {1215, 15, 81},
    {1230, 15, 82}, {1245, 15, 83}, {1260, 15, 84}, {1360, 17, 80}, {1377, 17, 81}, {1394, 17, 82},
    {1411, 17, 83}, {1428, 17, 84}, {1440, 18, 80}, {1458, 18, 81}, {1476, 18, 82}, {1494, 18, 83},
    {1512, 18, 84}, {1600, 20, 80}, {1620, 20, 81}, {1640, 20, 82}, {1660, 20, 83}, {1680, 21, 80},
    {1701, 21, 81}, {1722, 21, 82}, {1743, 21, 83}, {1764, 21, 84},
}};

constexpr int kDirEntryBytes = 32;
constexpr uint8_t kAttrVolumeLabel = 0x08;
constexpr uint8_t kDataAreaFill = 0xF6;

uint16_t PackedTime(const TimeOfDay& t) {
  return static_cast<uint16_t>(t.hour * 2048 + t.minute * 32 + t.second / 2);
}

// Packed dates hold the years 1980 to 2107; a clock outside them (a machine
// without a set clock reads 1970) is held at the nearest end instead of
// wrapping into a date decades away.
uint16_t PackedDate(const CalendarDate& d) {
  const int year = std::clamp<int>(d.year, 1980, 2107);
  return static_cast<uint16_t>((year - 1980) * 512 + d.month * 32 + d.day);
}

// The root directory's one entry: the disk's volume label, stamped with the
// time and date of creation in the directory's packed form. The clock is
// read date, time, date: when the date changed in between (midnight), the
// time is read again, so both belong to the same day.
void MakeLabelEntry(const uint8_t* boot, Clock& clock, uint8_t* entry) {
  std::memset(entry, 0, kDirEntryBytes);
  std::memcpy(entry, boot + kBootVolumeLabel, kBootVolumeLabelBytes);
  entry[11] = kAttrVolumeLabel;
  CalendarDate d = clock.Date();
  TimeOfDay t = clock.Time();
  const CalendarDate after = clock.Date();
  if (after != d) {
    d = after;
    t = clock.Time();
  }
  StoreLe16(entry + 22, PackedTime(t));
  StoreLe16(entry + 24, PackedDate(d));
}

}  // namespace

std::span<const ImageSize> ImageSizeTable() { return kImageSizes; }

const ImageSize* FindImageSize(uint16_t size_kb) {
  const auto it = std::find_if(kImageSizes.begin(), kImageSizes.end(),
                               [&](const ImageSize& s) { return s.size_kb == size_kb; });
  return it == kImageSizes.end() ? nullptr : &*it;
}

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
  const ImageSize* size = FindImageSize(SizeKB);
  if (size == nullptr) {
    size = &kFallbackImageSize;
    SizeKB = kFallbackImageSize.size_kb;
  }
  MakeBootSector(BootSector, 2, size->sectors_per_track, size->cylinders, clock_);
  const Bpb b = ReadBpb(BootSector);
  const uint16_t track_size = TrackSize();
  const uint16_t track_count = TrackCount();

  for (int i = 0; i < b.reserved_sectors; ++i) {
    Write(BootSector, kBootSectorBytes);
    if (Status != 0) return;
  }
  const auto fat_length = static_cast<uint16_t>(b.sectors_per_fat * b.bytes_per_sector);
  for (int i = 0; i < b.fat_count; ++i) {
    Write(FatBuffer, fat_length);
    if (Status != 0) return;
  }
  uint8_t label[kDirEntryBytes];
  MakeLabelEntry(BootSector, clock_, label);
  Write(label, kDirEntryBytes);
  if (Status != 0) return;
  const uint32_t root_length = b.root_entries * uint32_t{kDirEntryBytes};
  WriteFill(*this, TrackBuffer, 0, root_length - kDirEntryBytes);
  if (Status != 0) return;

  const uint32_t written = b.reserved_sectors * uint32_t{kBootSectorBytes} +
                           b.fat_count * uint32_t{fat_length} + root_length;
  const uint32_t disk_bytes = uint32_t{track_count} * track_size;
  WriteFill(*this, TrackBuffer, kDataAreaFill, disk_bytes > written ? disk_bytes - written : 0);

  Seek(0);
  Flush();
  if (Status != 0) return;
  CachedTrack = -1;
  for (int t = 0; t < kTrackSides; ++t) {
    if (t < track_count) {
      TrackTable[t] = TrackEntry{t * int32_t{track_size} + DataOffset, track_size};
    } else {
      TrackTable[t] = TrackEntry{GetSize(), 0};
    }
  }
}

}  // namespace trax
