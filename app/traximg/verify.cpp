#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/copy_limits.h"
#include "app/image_note.h"
#include "app/traximg/command_line.h"
#include "app/traximg/drive_check.h"
#include "app/traximg/progress.h"
#include "app/traximg/report.h"
#include "app/traximg/sector_map.h"
#include "app/traximg/traximg.h"
#include "floppy/bios_track.h"
#include "geometry/geometry.h"
#include "image/bpb.h"
#include "image/disk_image.h"
#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {

constexpr uint16_t kExitDifferent = 1;

constexpr char kCellSame = '=';
constexpr char kCellDifferent = '#';
constexpr char kCellUnreadable = 'X';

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
  const Bpb bpb = ReadBpb(image.BootSector);
  if (!ImageFitsDisk(bpb, image.TrackCount()) || image.TrackCount() == 0) {
    image.Done();
    EndWithFailure(errors, kErrInvalidImage, path);
  }
  const Geometry geometry = GeometryOfBpb(bpb);

  console.WriteText("Laufwerk " + drive_name + " <-> ");
  console.WriteName(path);
  console.WriteText("\n");

  std::vector<uint8_t> expected(kTrackBufferBytes);
  std::vector<uint8_t> disk(kTrackBufferBytes);
  std::vector<char> cells(geometry.TotalSectors(), kCellSame);
  uint32_t different = 0;
  uint32_t unreadable = 0;
  const bool terminal = console.OutputIsTerminal();
  for (uint16_t side = 0; side < geometry.track_sides; ++side) {
    image.ReadTrack(static_cast<int16_t>(side), expected.data());
    if (image.Status != 0) {
      const int16_t info = image.ErrorInfo;
      image.Done();
      EndWithFailure(errors, info, path);
    }
    const TrackSidePlace place = geometry.PlaceOf(side);
    const uint32_t base = uint32_t{side} * geometry.sectors_per_track;
    const bool whole = BiosReadTrack(platform.drives, disk.data(), drive, place.head,
                                     place.cylinder, geometry.sectors_per_track) == 0;
    for (uint8_t s = 0; s < geometry.sectors_per_track; ++s) {
      uint8_t* at = disk.data() + size_t{s} * kSectorBytes;
      // Where the track side failed, each sector alone, with the same attempts.
      if (!whole && BiosReadSectors(platform.drives, at, drive, place.head, place.cylinder,
                                    static_cast<uint8_t>(s + 1), 1, geometry.sectors_per_track,
                                    kBiosAttempts) != 0) {
        cells[base + s] = kCellUnreadable;
        ++unreadable;
        continue;
      }
      if (std::memcmp(at, expected.data() + size_t{s} * kSectorBytes, kSectorBytes) != 0) {
        cells[base + s] = kCellDifferent;
        ++different;
      }
    }
    char text[128];
    std::snprintf(text, sizeof text, "Spurseite %3u von %3u: %u verschieden, %u unlesbar",
                  unsigned{side} + 1, unsigned{geometry.track_sides}, different, unreadable);
    WriteProgressLine(console, terminal, text);
  }
  if (terminal) console.WriteText("\n");
  image.Done();
  if (image.Status != 0) EndWithFailure(errors, image.ErrorInfo, path);

  console.WriteText("\n");
  WriteSectorMap(
      console, geometry, cells,
      {{kCellSame, "gleich"}, {kCellDifferent, "verschieden"}, {kCellUnreadable, "unlesbar"}});
  const uint32_t same = geometry.TotalSectors() - different - unreadable;
  char summary[128];
  std::snprintf(summary, sizeof summary, "\n%u Sektoren: %u gleich, %u verschieden, %u unlesbar.\n",
                geometry.TotalSectors(), same, different, unreadable);
  console.WriteText(summary);
  if (unreadable > 0) EndProgram(kExitSectorsUnreadable);
  EndProgram(different > 0 ? kExitDifferent : 0);
}

}  // namespace trax
