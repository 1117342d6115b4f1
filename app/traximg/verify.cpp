#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/copy_limits.h"
#include "app/drive_claim.h"
#include "app/image_note.h"
#include "app/traximg/command_line.h"
#include "app/traximg/drive_check.h"
#include "app/traximg/progress.h"
#include "app/traximg/report.h"
#include "app/traximg/sector_map.h"
#include "app/traximg/traximg.h"
#include "floppy/bios_track.h"
#include "geometry/disk_formats.h"
#include "geometry/geometry.h"
#include "image/bpb.h"
#include "image/disk_image.h"
#include "image/unread_marker.h"
#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {

constexpr uint16_t kExitDifferent = 1;

constexpr char kCellSame = '=';
constexpr char kCellDifferent = '#';
constexpr char kCellUnreadable = 'X';
constexpr char kCellUnknown = '?';  // never read into the image: nothing to compare with

// A disk format as the messages describe it; no geometry where only the
// size is known.
struct DiskShape {
  uint64_t bytes = 0;
  uint16_t sectors_per_track = 0;  // 0: not known
  uint16_t heads = 0;
};

std::string Describe(const DiskShape& format) {
  char text[96];
  if (format.sectors_per_track == 0 || format.heads == 0) {
    // An emulated disk of no floppy size, as it is.
    std::snprintf(text, sizeof text, "%llu Bytes", static_cast<unsigned long long>(format.bytes));
  } else {
    const auto sectors = static_cast<unsigned>(format.bytes / kSectorBytes);
    std::snprintf(text, sizeof text, "%u KB: %u Spuren, %u Sektoren pro Spur, %u Seiten",
                  sectors / 2, sectors / format.sectors_per_track / format.heads,
                  unsigned{format.sectors_per_track}, unsigned{format.heads});
  }
  return text;
}

// The disk's format where the drive or the disk's boot sector tells it:
// its size (an emulated disk, a block device), else the geometry of a boot
// sector that reads and is valid. Nothing when neither does (a damaged
// boot sector on a floppy drive): the comparison then shows the damage.
std::optional<DiskShape> FormatOfDisk(Platform& platform, uint8_t drive) {
  if (const std::optional<uint64_t> bytes = platform.drives.DiskBytes(drive)) {
    DiskShape format{*bytes};
    if (const DiskFormat* row = FindFormatOfBytes(static_cast<int64_t>(*bytes))) {
      format.sectors_per_track = row->geometry.sectors_per_track;
      format.heads = row->geometry.heads;
    }
    return format;
  }
  std::vector<uint8_t> boot(kCopyBufferBytes);
  if (BiosReadTrack(platform.drives, boot.data(), drive, 0, 0, 1) != 0) return std::nullopt;
  const Bpb bpb = ReadBpb(boot.data());
  if (CheckDiskGeometry(bpb) != DiskGeometry::kCopyable) return std::nullopt;
  return DiskShape{uint64_t{bpb.total_sectors} * kSectorBytes, bpb.sectors_per_track, bpb.heads};
}

// The comparison of the whole disk, sector by sector.
struct Comparison {
  std::vector<char> cells;
  uint32_t different = 0;
  uint32_t unreadable = 0;
  uint32_t unknown = 0;
};

// A disk of another format would compare sector for sector as far as the
// image reaches: a smaller one fails on every side past its end, a larger
// one can seem equal though it holds another file system. Such a disk ends
// the program with one line naming both formats.
void RefuseOtherFormat(Platform& platform, DiskImageDir& image, uint8_t drive,
                       const std::string& drive_name, const std::string& path,
                       const Geometry& geometry) {
  const DiskShape wanted{geometry.Bytes(), geometry.sectors_per_track, geometry.heads};
  const std::optional<DiskShape> disk = FormatOfDisk(platform, drive);
  if (!disk) return;
  const bool same_size = disk->bytes == wanted.bytes;
  const bool same_shape =
      disk->sectors_per_track == 0 ||
      (disk->sectors_per_track == wanted.sectors_per_track && disk->heads == wanted.heads);
  if (same_size && same_shape) return;
  image.Done();
  WriteErrorLine(platform.console,
                 "Die Diskette in Laufwerk " + drive_name + " hat ein anderes Format (" +
                     Describe(*disk) + ") als der Abzug ",
                 path, " (" + Describe(wanted) + ").\n");
  EndProgram(kExitDifferent);
}

// One track side of the disk against the image's: read whole, and where
// that fails each sector alone, with the same attempts.
void CompareTrackSide(Platform& platform, DiskImageDir& image, uint8_t drive,
                      const Geometry& geometry, uint16_t side, const uint8_t* expected,
                      uint8_t* disk, Comparison& result) {
  const TrackSidePlace place = geometry.PlaceOf(side);
  const uint32_t base = uint32_t{side} * geometry.sectors_per_track;
  const bool whole = BiosReadTrack(platform.drives, disk, drive, place.head, place.cylinder,
                                   geometry.sectors_per_track) == 0;
  for (uint8_t s = 0; s < geometry.sectors_per_track; ++s) {
    uint8_t* at = disk + size_t{s} * kSectorBytes;
    if (!whole && BiosReadSectors(platform.drives, at, drive, place.head, place.cylinder,
                                  static_cast<uint8_t>(s + 1), 1, geometry.sectors_per_track,
                                  kBiosAttempts) != 0) {
      result.cells[base + s] = kCellUnreadable;
      ++result.unreadable;
      continue;
    }
    // Unread means one thing in every image: an IMD's sector without
    // data, or the marker a rescue left in its place.
    const uint8_t* in_image = expected + size_t{s} * kSectorBytes;
    if (image.ImdSectorUnread(base + s) ||
        IsUnreadSectorMarker(in_image, place.cylinder, place.head, static_cast<uint8_t>(s + 1))) {
      result.cells[base + s] = kCellUnknown;
      ++result.unknown;
      continue;
    }
    if (std::memcmp(at, in_image, kSectorBytes) != 0) {
      result.cells[base + s] = kCellDifferent;
      ++result.different;
    }
  }
}

// Every track side compared, the progress shown after each; a side the
// image cannot give ends the program with the image's failure.
Comparison CompareDisk(Platform& platform, Console& errors, DiskImageDir& image, uint8_t drive,
                       const Geometry& geometry, const std::string& path) {
  Console& console = platform.console;
  std::vector<uint8_t> expected(kTrackBufferBytes);
  std::vector<uint8_t> disk(kTrackBufferBytes);
  Comparison result;
  result.cells.assign(geometry.TotalSectors(), kCellSame);
  const bool terminal = console.OutputIsTerminal();
  for (uint16_t side = 0; side < geometry.track_sides; ++side) {
    image.ReadTrack(static_cast<int16_t>(side), expected.data());
    if (image.Status != 0) {
      const int16_t info = image.ErrorInfo;
      image.Done();
      EndWithFailure(errors, info, path);
    }
    CompareTrackSide(platform, image, drive, geometry, side, expected.data(), disk.data(), result);
    char text[128];
    std::snprintf(text, sizeof text, "Spurseite %3u von %3u: %u verschieden, %u unlesbar",
                  unsigned{side} + 1, unsigned{geometry.track_sides}, result.different,
                  result.unreadable);
    std::string line = text;
    if (result.unknown > 0) line += ", " + std::to_string(result.unknown) + " unbekannt";
    WriteProgressLine(console, terminal, line);
  }
  if (terminal) console.WriteText("\n");
  return result;
}

// The sector map and the summary, then the program's end: unreadable on
// the disk comes first; a sector the image never had is as unsettled as
// one the disk does not give.
[[noreturn]] void ReportComparison(Console& console, const Geometry& geometry,
                                   const Comparison& result) {
  console.WriteText("\n");
  std::vector<MapLegend> legend = {
      {kCellSame, "gleich"}, {kCellDifferent, "verschieden"}, {kCellUnreadable, "unlesbar"}};
  if (result.unknown > 0) legend.push_back({kCellUnknown, "unbekannt (im Abzug nie gelesen)"});
  WriteSectorMap(console, geometry, result.cells, legend);
  const uint32_t same =
      geometry.TotalSectors() - result.different - result.unreadable - result.unknown;
  char summary[128];
  std::snprintf(summary, sizeof summary, "\n%u Sektoren: %u gleich, %u verschieden, %u unlesbar",
                geometry.TotalSectors(), same, result.different, result.unreadable);
  std::string ending =
      result.unknown > 0 ? ", " + std::to_string(result.unknown) + " unbekannt.\n" : ".\n";
  console.WriteText(summary + ending);
  if (result.unreadable > 0 || result.unknown > 0) EndProgram(kExitSectorsUnreadable);
  EndProgram(result.different > 0 ? kExitDifferent : 0);
}

}  // namespace

void ImageVerify(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  const ParsedWords parsed = ParseWords(console, words, {});
  const std::vector<std::string>& operands = parsed.operands;
  if (operands.size() != 2) WrongCommandLine(console, "verify: erwartet ABZUG LAUFWERK");
  uint8_t drive = 0;
  if (!ParseDriveLetter(operands[1], drive)) {
    WrongCommandLine(console, "verify: " + operands[1] + " ist kein Laufwerk (A: bis Z:)");
  }
  const std::string drive_name = DriveLetterName(drive);
  StandardErrorConsole errors(console);
  RequireDiskInDrive(platform, errors, drive, drive_name);

  // Read only, through the container: a headered or compressed image is
  // compared as the disk it holds.
  const std::string path = platform.files.FullPath(operands[0]);
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  uint16_t size_kb = 1440;                      // used by the container only when it creates
  image.Init(operands[0], kOpenRead, size_kb);  // the kernel resolves the name
  if (image.Status != 0) EndWithImageFailure(console, image, path);
  // A drive that is the image itself would be compared with itself.
  if (DriveIsFile(platform.drives, drive, platform.files.Identity(image.Handle))) {
    image.Done();
    RefuseSelfCopy(errors, path, drive_name);
  }
  ClaimDrive(platform, errors, drive, drive_name, false);
  const Bpb bpb = ReadBpb(image.BootSector);
  if (!ImageFitsDisk(bpb, image.TrackCount()) || image.TrackCount() == 0) {
    image.Done();
    EndWithFailure(errors, kErrInvalidImage, path);
  }
  const Geometry geometry = GeometryOfBpb(bpb);
  RefuseOtherFormat(platform, image, drive, drive_name, path, geometry);

  console.WriteText("Laufwerk " + drive_name + " <-> ");
  console.WriteName(path);
  console.WriteText("\n");
  const Comparison result = CompareDisk(platform, errors, image, drive, geometry, path);
  image.Done();
  if (image.Status != 0) EndWithFailure(errors, image.ErrorInfo, path);
  ReportComparison(console, geometry, result);
}

}  // namespace trax
