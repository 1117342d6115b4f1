/*
 * Opens an image, copies what it says about itself into an ImageReport and, where the content is
 * complete, reads all track sides for the checksums. Init loads the boot sector, FAT and root
 * buffers that the first fields come from; the branches by image kind, the content pass and the
 * closing Done follow. Failures before that Done go through the `failed` lambda, which records the
 * cause, writes a note and closes the image.
 */
#include "app/traximg/image_report.h"

#include "app/image_note.h"
#include "app/traximg/report.h"
#include "image/directory_entry.h"
#include "image/free_space.h"

namespace trax {

namespace {

std::vector<RootEntryReport> RootEntries(const DiskImageDir& image, const Bpb& b) {
  const size_t entries =
      std::min<size_t>(b.root_entries, kRootDirBufferBytes / kDirectoryEntryBytes);
  std::vector<RootEntryReport> out;
  for (size_t i = 0; i < entries; ++i) {
    const DirectoryEntry e = ReadDirectoryEntry(image.RootDirBuffer + i * kDirectoryEntryBytes);
    if (e.IsEnd()) break;
    // A volume label passes this filter and is reported like a file.
    if (e.IsDeleted() || e.IsLongNamePart()) continue;
    out.push_back(RootEntryReport{StoredShortName(e), e.attributes, e.size, e.date, e.time});
  }
  return out;
}

}  // namespace

int16_t GatherImageReport(Platform& platform, const std::string& path, ImageReport& report) {
  report.path = path;
  report.full_path = platform.files.FullPath(path);
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  // Shown, never copied: differing FAT copies are told, not refused.
  image.AcceptDifferingFats = true;
  uint16_t size_kb = 1440;               // used by the container only when it creates
  image.Init(path, kOpenRead, size_kb);  // the kernel resolves the name
  auto failed = [&] {
    // Taken first, so that the explaining, the note and Done cannot change the code answered.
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
  report.oem_name = BootOemName(image.BootSector);
  report.extended = ReadExtendedBootFields(image.BootSector);
  report.geometry = GeometryOfBpb(report.bpb);
  report.track_size = image.TrackSize();
  report.fat_compared_bytes = image.FatSize();
  // The container's 0 means no difference; its 1 becomes 2, the second copy, as the report counts
  // from 1.
  report.fat_differing_copy = image.FatDifferingCopy == 0 ? 0 : image.FatDifferingCopy + 1;
  report.fat_first_difference = image.FatFirstDifference;
  report.free_bytes = FreeBytes(b, image.FatBuffer, image.FatSize());
  report.root = RootEntries(image, b);
  report.compressed = image.CompressedHeader;

  const int64_t disk_bytes = static_cast<int64_t>(b.total_sectors) * b.bytes_per_sector;
  if (image.ImageKind == kKindCompressed) {
    report.header_bytes = CompressedHeaderBytes(image.CompressedHeader);
    for (int n = 0; n < report.geometry.track_sides; ++n) {
      // Adds 1 for each stored side. Side 0 counts as stored whatever its map byte says.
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
      // What the disk needs less what the file holds behind its header: a 1474560-byte disk in a
      // 1000000-byte file with offset 0 lacks 474560.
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
  // Set from the geometry after the hasher's sums, so the size is known without them too: 160
  // sides of 9216 bytes make 1474560.
  report.content.bytes = uint64_t{report.geometry.track_sides} * report.track_size;
  if (image.ImageKind == kKindCompressed) {
    report.trailing_bytes = image.GetSize() - CompressedDataEnd(image);
    // Status is tested only now because finding the end of the compressed data can itself fail.
    if (image.Status != 0) return failed();
  }
  image.Done();
  // The image is already closed here, so the code is answered directly, without `failed` and its
  // second Done.
  if (image.Status != 0) return image.ErrorInfo;
  return 0;
}

}  // namespace trax
