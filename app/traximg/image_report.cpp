#include "app/traximg/image_report.h"

#include "app/image_note.h"
#include "app/traximg/names.h"
#include "app/traximg/report.h"
#include "util/le.h"

namespace trax {

namespace {

constexpr size_t kDirEntryBytes = 32;
constexpr uint8_t kEntryEnd = 0x00;  // this entry and all after it are unused
constexpr uint8_t kEntryDeleted = 0xE5;
constexpr uint8_t kLongNamePart = 0x0F;  // attributes of a long name's piece
constexpr uint32_t kFat16FromClusters = 4085;

// Boot sector fields beyond the parameter block.
constexpr int kBootOemName = 3;  // 8 bytes
constexpr int kBootOemNameBytes = 8;
constexpr int kBootExtendedSignature = 0x26;
constexpr int kBootSerial = 0x27;       // 32 bits
constexpr int kBootVolumeLabel = 0x2B;  // 11 bytes
constexpr int kBootFsType = 0x36;       // 8 bytes
constexpr uint8_t kSignatureSerialOnly = 0x28;
constexpr uint8_t kSignatureFull = 0x29;

std::string Field(const uint8_t* boot, int offset, size_t size) {
  while (size > 0 && boot[offset + static_cast<int>(size) - 1] == ' ') --size;
  return std::string(reinterpret_cast<const char*>(boot + offset), size);
}

std::optional<ExtendedBootFields> ExtendedFields(const uint8_t* boot) {
  const uint8_t signature = boot[kBootExtendedSignature];
  if (signature != kSignatureSerialOnly && signature != kSignatureFull) return std::nullopt;
  ExtendedBootFields fields{LoadLe32(boot + kBootSerial), std::nullopt, std::nullopt};
  if (signature == kSignatureFull) {
    fields.volume_label = Field(boot, kBootVolumeLabel, 11);
    fields.fs_type = Field(boot, kBootFsType, 8);
  }
  return fields;
}

std::vector<RootEntryReport> RootEntries(const DiskImageDir& image, const Bpb& b) {
  const size_t entries = std::min<size_t>(b.root_entries, kRootDirBufferBytes / kDirEntryBytes);
  std::vector<RootEntryReport> out;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = image.RootDirBuffer + i * kDirEntryBytes;
    if (e[0] == kEntryEnd) break;
    if (e[0] == kEntryDeleted || e[11] == kLongNamePart) continue;
    out.push_back(RootEntryReport{DirEntryName(e), e[11], LoadLe32(e + 28), LoadLe16(e + 24),
                                  LoadLe16(e + 22)});
  }
  return out;
}

// Where the stored track sides of a compressed image end in the file: each
// length is read once, the sides are not decoded. A map that claims sides
// beyond the file's end ends at the file's end.
int64_t CompressedDataEnd(DiskImage& image) {
  const int64_t file_size = image.GetSize();
  int64_t end = static_cast<int64_t>(image.TrackTable[0].Position) + image.TrackTable[0].Size;
  for (int n = 1; n < kTrackSides && image.Status == 0; ++n) {
    const TrackEntry& located = image.TrackTable[n];
    if (located.Position >= 0) {
      end = static_cast<int64_t>(located.Position) + located.Size;
      continue;
    }
    if (image.CompressedHeader.TrackMap[n] == 0) continue;
    if (end + 2 > file_size) return file_size;
    uint8_t length[2];
    image.Seek(static_cast<int32_t>(end));
    image.Read(length, sizeof length);
    end += 2 + LoadLe16(length);
  }
  return std::min(end, file_size);
}

int32_t CompressedHeaderBytes(const CompressedHeader& h) {
  if (h.Revision == 22) return 166;
  return h.Revision == 23 ? 180 : 184;
}

}  // namespace

int64_t FreeBytes(const Bpb& b, const uint8_t* fat, uint16_t fat_bytes) {
  if (b.bytes_per_sector == 0 || b.sectors_per_cluster == 0) return 0;
  const uint32_t root_sectors =
      (b.root_entries * 32u + b.bytes_per_sector - 1) / b.bytes_per_sector;
  const uint32_t first_data =
      b.reserved_sectors + uint32_t{b.fat_count} * b.sectors_per_fat + root_sectors;
  if (b.total_sectors <= first_data) return 0;
  const uint32_t clusters = (b.total_sectors - first_data) / b.sectors_per_cluster;
  const bool fat16 = clusters >= kFat16FromClusters;
  uint32_t free = 0;
  for (uint32_t k = 2; k < clusters + 2; ++k) {
    const uint32_t at = fat16 ? k * 2 : k * 3 / 2;
    if (at + 1 >= fat_bytes) break;
    uint16_t value = LoadLe16(fat + at);
    if (!fat16) value = (k & 1) ? static_cast<uint16_t>(value >> 4) : (value & 0x0FFF);
    free += value == 0;
  }
  return static_cast<int64_t>(free) * b.sectors_per_cluster * b.bytes_per_sector;
}

int16_t GatherImageReport(Platform& platform, const std::string& path, ImageReport& report) {
  report.path = path;
  report.full_path = platform.files.FullPath(path);
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  // Shown, never copied: differing FAT copies are told, not refused.
  image.AcceptDifferingFats = true;
  uint16_t size_kb = 1440;               // used by the container only when it creates
  image.Init(path, kOpenRead, size_kb);  // the kernel resolves the name
  auto failed = [&] {
    const int16_t info = image.ErrorInfo;
    // Init explains its own failure; a track side that does not read later
    // is looked into here.
    if (image.Failure == ImageFailure::kNone) image.ExplainFailure();
    report.failure = image.Failure;
    report.failure_file_bytes = image.FailureFileBytes;
    StandardErrorConsole errors(platform.console);  // the note's line end as traximg's
    WriteImageNote(errors, image, report.full_path);
    image.Done();
    return info;
  };
  if (image.Status != 0) return failed();

  const Bpb b = ReadBpb(image.BootSector);
  report.kind = image.ImageKind;
  report.bpb = b;
  report.media = image.BootSector[kBpbMedia];
  report.oem_name = Field(image.BootSector, kBootOemName, kBootOemNameBytes);
  report.extended = ExtendedFields(image.BootSector);
  report.geometry = GeometryOfBpb(report.bpb);
  report.track_size = image.TrackSize();
  report.fat_compared_bytes = image.FatSize();
  report.fat_differing_copy = image.FatDifferingCopy == 0 ? 0 : image.FatDifferingCopy + 1;
  report.fat_first_difference = image.FatFirstDifference;
  report.free_bytes = FreeBytes(b, image.FatBuffer, image.FatSize());
  report.root = RootEntries(image, b);
  report.compressed = image.CompressedHeader;

  const int64_t disk_bytes = static_cast<int64_t>(b.total_sectors) * b.bytes_per_sector;
  if (image.ImageKind == kKindCompressed) {
    report.header_bytes = CompressedHeaderBytes(image.CompressedHeader);
    for (int n = 0; n < report.geometry.track_sides; ++n) {
      report.stored_track_sides += n == 0 || image.CompressedHeader.TrackMap[n] != 0;
    }
  } else if (image.ImageKind == kKindImd) {
    report.imd = image.Imd;
    const uint32_t sectors = report.geometry.TotalSectors();
    for (uint32_t i = 0; i < sectors; ++i) {
      if (image.ImdSectorUnread(i)) report.unread_sectors.push_back(i);
    }
  } else {
    report.header_bytes = image.DataOffset;
    report.trailing_bytes = image.TrailingBytes;
    if (image.ImageKind == kKindRawShort) {
      report.missing_bytes = disk_bytes - (image.GetSize() - image.DataOffset);
    }
  }

  report.content_complete = ContentComplete(image);
  ContentHasher hasher;
  if (report.content_complete) {
    const bool read = ForEachTrackSide(image, [&](const uint8_t* side, uint16_t size) {
      hasher.Update(side, size);
      return true;
    });
    if (!read) return failed();
    report.content = hasher.Finish();
  }
  report.content.bytes = uint64_t{report.geometry.track_sides} * report.track_size;
  if (image.ImageKind == kKindCompressed) {
    report.trailing_bytes = image.GetSize() - CompressedDataEnd(image);
    if (image.Status != 0) return failed();
  }
  image.Done();
  if (image.Status != 0) return image.ErrorInfo;
  return 0;
}

}  // namespace trax
