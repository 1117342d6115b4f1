#include "image/imd_format.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "geometry/disk_formats.h"
#include "geometry/geometry.h"
#include "image/boot_sector.h"
#include "image/bpb.h"
#include "image/bpb_check.h"
#include "image/disk_image.h"
#include "image/unread_marker.h"
#include "util/le.h"

namespace trax {

namespace {

constexpr uint8_t kNoMode = 0xFF;

// Sequential reads with the position counted, so each normal record's
// place in the file is known without a seek.
class Cursor {
 public:
  explicit Cursor(const ImdReadNext& read) : read_(read) {}
  bool Take(uint8_t* out, uint32_t count) {
    const uint32_t got = count == 0 ? 0 : read_(out, count);
    position_ += got;
    return got == count;
  }
  bool Skip(uint32_t count) {
    uint8_t block[kSectorBytes];
    while (count > 0) {
      const uint32_t piece = std::min<uint32_t>(count, sizeof block);
      if (!Take(block, piece)) return false;
      count -= piece;
    }
    return true;
  }
  // False at the file's end, with nothing taken.
  bool More(uint8_t& first) {
    if (read_(&first, 1) != 1) return false;
    ++position_;
    return true;
  }
  int64_t position() const { return position_; }

 private:
  const ImdReadNext& read_;
  int64_t position_ = 0;
};

ImdFault ReadHeader(Cursor& in, ImdFile& file) {
  // Read byte by byte: the header is short, and the first track follows
  // right behind its end mark.
  std::string text;
  uint8_t b = 0;
  for (;;) {
    if (!in.Take(&b, 1)) return ImdFault::kTruncated;
    if (b == kImdHeaderEnd) break;
    text += static_cast<char>(b);
  }
  const size_t line_end = text.find_first_of("\r\n");
  file.header = text.substr(0, line_end);
  if (line_end != std::string::npos) {
    size_t from = line_end;
    if (text[from] == '\r') ++from;
    if (from < text.size() && text[from] == '\n') ++from;
    file.comment = text.substr(from);
  }
  return ImdFault::kNone;
}

ImdFault ReadTrack(Cursor& in, uint8_t mode, ImdTrack& track) {
  uint8_t head_fields[4];  // cylinder, head, sector count, size code
  if (!in.Take(head_fields, sizeof head_fields)) return ImdFault::kTruncated;
  if (mode >= kImdModes) return ImdFault::kMode;
  track.mode = mode;
  track.cylinder = head_fields[0];
  const uint8_t head = head_fields[1];
  const uint8_t count = head_fields[2];
  const uint8_t size_code = head_fields[3];
  if (track.cylinder >= kImdMaxCylinders) return ImdFault::kCylinder;
  track.head = head & static_cast<uint8_t>(~(kImdCylinderMapFlag | kImdHeadMapFlag));
  if (track.head > 1) return ImdFault::kHead;
  if (count > kImdMaxSectors) return ImdFault::kSectorCount;
  if (size_code > kImdMaxSizeCode) return ImdFault::kSizeCode;

  track.numbers.resize(count);
  if (!in.Take(track.numbers.data(), count)) return ImdFault::kTruncated;
  if ((head & kImdCylinderMapFlag) != 0) {
    track.cylinder_map.resize(count);
    if (!in.Take(track.cylinder_map.data(), count)) return ImdFault::kTruncated;
  }
  if ((head & kImdHeadMapFlag) != 0) {
    track.head_map.resize(count);
    if (!in.Take(track.head_map.data(), count)) return ImdFault::kTruncated;
  }
  // Told after the maps are known to be whole: a file cut inside them is
  // truncated whatever its sector size.
  if (size_code != kImdSizeCode512) return ImdFault::kSectorSize;
  std::array<bool, 256> seen{};
  for (const uint8_t number : track.numbers) {
    if (number == 0 || number > kImdMaxSectors) return ImdFault::kSectorNumber;
    if (seen[number]) return ImdFault::kSectorTwice;
    seen[number] = true;
  }

  track.records.resize(count);
  for (ImdSector& record : track.records) {
    if (!in.Take(&record.kind, 1)) return ImdFault::kTruncated;
    if (record.kind > kImdMaxRecordKind) return ImdFault::kRecordKind;
    if (record.kind == kImdUnavailable) continue;
    if (ImdCompressed(record.kind)) {
      if (!in.Take(&record.fill, 1)) return ImdFault::kTruncated;
    } else {
      record.position = in.position();
      if (!in.Skip(kSectorBytes)) return ImdFault::kTruncated;
    }
  }
  return ImdFault::kNone;
}

}  // namespace

ImdFault ParseImd(const ImdReadNext& read, ImdFile& file) {
  Cursor in(read);
  if (const ImdFault fault = ReadHeader(in, file); fault != ImdFault::kNone) return fault;
  std::array<bool, kImdMaxCylinders * 2> seen{};
  uint8_t mode = 0;
  // A file may end between two tracks: the tracks after it are not in it.
  while (in.More(mode)) {
    ImdTrack track;
    if (const ImdFault fault = ReadTrack(in, mode, track); fault != ImdFault::kNone) {
      return fault;
    }
    bool& twice = seen[track.cylinder * 2 + track.head];
    if (twice) return ImdFault::kTrackTwice;
    twice = true;
    file.tracks.push_back(std::move(track));
  }
  return ImdFault::kNone;
}

ImdFault LayOutImd(const ImdFile& file, const Geometry& boot, ImdLayout& layout) {
  uint8_t highest_number = 0;
  uint8_t heads = 1;
  uint8_t cylinders = 0;
  for (const ImdTrack& t : file.tracks) {
    for (const uint8_t n : t.numbers) highest_number = std::max(highest_number, n);
    if (t.head == 1) heads = 2;
    cylinders = std::max<uint8_t>(cylinders, static_cast<uint8_t>(t.cylinder + 1));
  }
  if (boot.sectors_per_track != 0) {
    if (highest_number > boot.sectors_per_track) return ImdFault::kSectorNumber;
    if (heads > boot.heads) return ImdFault::kHead;
    if (cylinders > boot.Cylinders()) return ImdFault::kCylinder;
    layout.sectors_per_track = boot.sectors_per_track;
    layout.heads = static_cast<uint8_t>(boot.heads);
    layout.cylinders = static_cast<uint8_t>(boot.Cylinders());
  } else {
    if (highest_number == 0) return ImdFault::kGeometry;
    layout.sectors_per_track = highest_number;
    layout.heads = heads;
    layout.cylinders = cylinders;
  }
  const size_t sides = size_t{layout.cylinders} * layout.heads;
  layout.sectors.assign(sides * layout.sectors_per_track, ImdSector{});
  layout.side_mode.assign(sides, kNoMode);
  for (const ImdTrack& t : file.tracks) {
    const size_t side = size_t{t.cylinder} * layout.heads + t.head;
    layout.side_mode[side] = t.mode;
    for (size_t i = 0; i < t.numbers.size(); ++i) {
      layout.sectors[side * layout.sectors_per_track + t.numbers[i] - 1] = t.records[i];
    }
  }
  return ImdFault::kNone;
}

}  // namespace trax

// ---- the container's side ----

namespace trax {

namespace {

constexpr uint8_t kBeyondDiskFill = 0xF6;  // as a raw image's sides beyond its disk read

// The parameter block of a standard format, for an IMD whose boot sector
// was not read: the geometry the tracks show, nothing invented beyond it
// (no OEM name, no serial number).
void StandardBootSector(const DiskFormat& f, uint8_t* boot) {
  std::memset(boot, 0, kSectorBytes);
  std::memset(boot + kBootOemName, ' ', kBootOemNameBytes);  // no name, not NUL bytes
  StoreLe16(boot + kBpbBytesPerSector, kSectorBytes);
  boot[kBpbSectorsPerCluster] = f.sectors_per_cluster;
  StoreLe16(boot + kBpbReservedSectors, 1);
  boot[kBpbFatCount] = 2;
  StoreLe16(boot + kBpbRootEntries, f.root_entries);
  StoreLe16(boot + kBpbTotalSectors, TotalSectors(f));
  boot[kBpbMedia] = f.media;
  StoreLe16(boot + kBpbSectorsPerFat, f.sectors_per_fat);
  StoreLe16(boot + kBpbSectorsPerTrack, f.geometry.sectors_per_track);
  StoreLe16(boot + kBpbHeads, f.geometry.heads);
}

// The smallest standard format with the tracks' heads and sectors that
// holds every cylinder the file has: a file may end before the disk does.
const DiskFormat* FormatHolding(const ImdLayout& layout) {
  for (const DiskFormat& f : DiskFormats()) {
    if (f.geometry.heads == layout.heads &&
        f.geometry.sectors_per_track == layout.sectors_per_track &&
        f.geometry.Cylinders() >= layout.cylinders) {
      return &f;
    }
  }
  return nullptr;
}

const ImdSector* FindRecord(const ImdFile& file, uint8_t cylinder, uint8_t head, uint8_t number) {
  for (const ImdTrack& t : file.tracks) {
    if (t.cylinder != cylinder || t.head != head) continue;
    for (size_t i = 0; i < t.numbers.size(); ++i) {
      if (t.numbers[i] == number) return &t.records[i];
    }
  }
  return nullptr;
}

// Whether the file starts with the signature. The raw check before has read
// the file's first 512 bytes into the boot sector; only a file shorter than
// that (read as zeros) is looked at again, so the header search costs no
// further read.
bool CarriesImdSignature(FileSystem& files, int16_t handle, const uint8_t* boot_sector,
                         bool read_short) {
  constexpr uint32_t kSignatureBytes = sizeof kImdSignature - 1;
  bool signed_imd = std::memcmp(boot_sector, kImdSignature, kSignatureBytes) == 0;
  if (!signed_imd && read_short) {
    uint8_t signature[kSignatureBytes];
    signed_imd = files.Seek(handle, 0, SeekFrom::kStart).dos_error == 0 &&
                 files.Read(handle, signature, kSignatureBytes).count == kSignatureBytes &&
                 std::memcmp(signature, kImdSignature, kSignatureBytes) == 0;
  }
  return signed_imd;
}

// Parses the whole file from its first byte; a failed read is left in
// `read_error`, whatever the parse answers.
ImdFault ReadImdFile(FileSystem& files, int16_t handle, ImdFile& file, uint16_t& read_error) {
  // Read ahead in blocks: a byte at a time from the file would be a system
  // call for every byte of the header and every record kind.
  uint8_t block[4096];
  uint32_t filled = 0;
  uint32_t used = 0;
  files.Seek(handle, 0, SeekFrom::kStart);
  const ImdReadNext next = [&](uint8_t* out, uint32_t count) {
    uint32_t given = 0;
    while (given < count) {
      if (used == filled) {
        const FileSystem::IoResult r = files.Read(handle, block, sizeof block);
        if (r.dos_error != 0) read_error = r.dos_error;
        filled = r.count;
        used = 0;
        if (filled == 0) break;
      }
      const uint32_t piece = std::min(count - given, filled - used);
      std::memcpy(out + given, block + used, piece);
      used += piece;
      given += piece;
    }
    return given;
  };
  return ParseImd(next, file);
}

// The record of cylinder 0, head 0, sector 1 into `boot`, where the file
// holds one with data; `usable` tells whether it passes the boot sector
// tests. False after a failed read, which the image's Status holds.
bool ReadBootRecord(FileStream& image, const ImdSector* record, uint8_t* boot, bool& usable) {
  usable = false;
  if (record == nullptr || !ImdHasData(record->kind)) return true;
  if (ImdCompressed(record->kind)) {
    std::memset(boot, record->fill, kSectorBytes);
  } else {
    image.Seek(static_cast<int32_t>(record->position));
    image.Read(boot, kSectorBytes);
    if (image.Status != 0) return false;
  }
  usable = BootSectorUsable(boot);
  return true;
}

// The boot sector, where the file holds one that passes the tests, gives
// the geometry; the tracks must fit it. Without one, the smallest standard
// format that holds the tracks gives both the geometry and the parameter
// block written to `boot_sector`, which is left alone on a refusal.
ImdFault LayOutDisk(const ImdFile& file, const uint8_t* boot, bool boot_read, uint8_t* boot_sector,
                    ImdLayout& layout) {
  Geometry boot_geometry;
  if (boot_read) {
    const Bpb b = ReadBpb(boot);
    if (b.bytes_per_sector != kSectorBytes) return ImdFault::kSectorSize;
    boot_geometry = GeometryOfBpb(b);
  }
  if (const ImdFault fault = LayOutImd(file, boot_geometry, layout); fault != ImdFault::kNone) {
    return fault;
  }
  if (boot_read) {
    std::memcpy(boot_sector, boot, kSectorBytes);
  } else {
    const DiskFormat* format = FormatHolding(layout);
    if (format == nullptr) return ImdFault::kGeometry;
    StandardBootSector(*format, boot_sector);
    layout = ImdLayout{};
    LayOutImd(file, format->geometry, layout);
  }
  return ImdFault::kNone;
}

// What info tells of the file: its comment, the modes and maps its tracks
// use, and the disk's first `disk_sectors` sectors counted by record kind.
void SummariseImd(const ImdFile& file, const ImdLayout& layout, bool boot_read,
                  uint32_t disk_sectors, ImdSummary& s) {
  s.comment = file.comment;
  s.boot_sector_read = boot_read;
  for (const ImdTrack& t : file.tracks) {
    s.modes = static_cast<uint8_t>(s.modes | (1u << t.mode));
    s.cylinder_maps = s.cylinder_maps || !t.cylinder_map.empty();
    s.head_maps = s.head_maps || !t.head_map.empty();
  }
  for (uint32_t i = 0; i < disk_sectors; ++i) {
    const uint8_t kind = layout.sectors[i].kind;
    if (kind == kImdNoRecord) {
      ++s.missing;
    } else if (kind == kImdUnavailable) {
      ++s.unavailable;
    } else {
      ++(ImdCompressed(kind) ? s.compressed : s.normal);
      s.deleted += ImdDeleted(kind);
      s.data_error += ImdDataError(kind);
    }
  }
}

}  // namespace

bool DiskImage::OpenImd() {
  const bool signed_imd =
      CarriesImdSignature(files_, Handle, BootSector, Status == kStatusReadShort);
  Error(kStatusOk, 0);
  if (!signed_imd) return false;
  ImageKind = kKindImd;
  auto refuse = [&](ImdFault fault) {
    ImdRefusal = fault;
    Error(kStatusInitError, kErrInvalidImage);
    return true;
  };

  ImdFile file;
  uint16_t read_error = 0;
  const ImdFault parsed = ReadImdFile(files_, Handle, file, read_error);
  if (read_error != 0) {
    Error(kStatusError, static_cast<int16_t>(read_error));
    return true;
  }
  if (parsed != ImdFault::kNone) return refuse(parsed);

  uint8_t boot[kSectorBytes] = {};
  bool boot_read = false;
  if (!ReadBootRecord(*this, FindRecord(file, 0, 0, 1), boot, boot_read)) return true;
  ImdLayout layout;
  if (const ImdFault fault = LayOutDisk(file, boot, boot_read, BootSector, layout);
      fault != ImdFault::kNone) {
    return refuse(fault);
  }
  ImdSectors = std::move(layout);
  SummariseImd(file, ImdSectors, boot_read, uint32_t{TrackCount()} * ImdSectors.sectors_per_track,
               Imd);

  for (TrackEntry& e : TrackTable) e = TrackEntry{};
  CachedTrack = -1;
  // A FAT mismatch stays in Status; the image is an IMD all the same.
  LoadFats();
  return true;
}

bool DiskImage::ImdSectorUnread(uint32_t index) const {
  if (ImageKind != kKindImd || index >= ImdSectors.sectors.size()) return false;
  return !ImdHasData(ImdSectors.sectors[index].kind);
}

void DiskImage::ReadImdTrack(uint16_t track, uint8_t* buffer) {
  if (Status != 0) return;
  const uint16_t spt = ImdSectors.sectors_per_track;
  if (track >= TrackCount()) {
    std::memset(buffer, kBeyondDiskFill, std::min<uint16_t>(TrackSize(), kTrackBufferBytes));
    return;
  }
  const TrackSidePlace place =
      Geometry{TrackCount(), ImdSectors.heads, ImdSectors.sectors_per_track}.PlaceOf(track);
  for (uint16_t s = 0; s < spt; ++s) {
    const ImdSector& r = ImdSectors.sectors[size_t{track} * spt + s];
    uint8_t* at = buffer + size_t{s} * kSectorBytes;
    if (!ImdHasData(r.kind)) {
      UnreadSectorMarker(place.cylinder, place.head, static_cast<uint8_t>(s + 1), at);
    } else if (ImdCompressed(r.kind)) {
      std::memset(at, r.fill, kSectorBytes);
    } else {
      Seek(static_cast<int32_t>(r.position));
      Read(at, kSectorBytes);
      if (Status != 0) return;
    }
  }
}

}  // namespace trax

// ---- writing ----

namespace trax {

std::optional<uint8_t> ImdModeFor(uint16_t sectors_per_track) {
  switch (sectors_per_track) {
    case 8:
    case 9:
    case 10:
      return uint8_t{5};
    case 15:
    case 17:
    case 18:
    case 20:
    case 21:
      return uint8_t{3};
    default:
      return std::nullopt;
  }
}

std::string ImdHeaderFor(int64_t seconds, std::string_view comment) {
  using namespace std::chrono;
  const sys_seconds at{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> time{at - day};
  char line[64];
  std::snprintf(line, sizeof line, "IMD %s: %02u/%02u/%04d %02ld:%02ld:%02ld\r\n",
                kImdWrittenVersion, unsigned{date.day()}, unsigned{date.month()}, int{date.year()},
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  std::string out = line;
  out += comment;
  out += static_cast<char>(kImdHeaderEnd);
  return out;
}

void AppendImdTrack(std::vector<uint8_t>& out, uint8_t mode, uint8_t cylinder, uint8_t head,
                    uint8_t sectors, const uint8_t* data, const uint8_t* kinds) {
  out.insert(out.end(), {mode, cylinder, head, sectors, kImdSizeCode512});
  for (uint8_t s = 1; s <= sectors; ++s) out.push_back(s);
  for (uint8_t s = 0; s < sectors; ++s) {
    const uint8_t* at = data + size_t{s} * kSectorBytes;
    uint8_t kind = kinds[s];
    if (kind == kImdChosen) {
      const bool one_value =
          std::all_of(at, at + kSectorBytes, [&](uint8_t b) { return b == at[0]; });
      kind = one_value ? kImdCompressedRecord : kImdNormal;
    }
    out.push_back(kind);
    if (kind == kImdUnavailable) continue;
    if (ImdCompressed(kind)) {
      out.push_back(at[0]);
    } else {
      out.insert(out.end(), at, at + kSectorBytes);
    }
  }
}

}  // namespace trax
