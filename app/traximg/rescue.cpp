#include <algorithm>
#include <string>
#include <vector>

#include "app/drive_claim.h"
#include "app/image_note.h"
#include "app/traximg/command_line.h"
#include "app/traximg/drive_check.h"
#include "app/traximg/progress.h"
#include "app/traximg/report.h"
#include "app/traximg/rescue_geometry.h"
#include "app/traximg/rescue_image.h"
#include "app/traximg/rescue_passes.h"
#include "app/traximg/rescue_report.h"
#include "app/traximg/traximg.h"
#include "floppy/bios_track.h"
#include "geometry/disk_formats.h"
#include "util/program_end.h"

// traximg rescue: the command line, then the parts in their order: the
// geometry, the image and its map, the two passes, the report.

namespace trax {

namespace {

// A whole number from 1 to `max`.
bool ParseCount(const std::string& text, uint32_t max, uint32_t& value) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  value = static_cast<uint32_t>(std::stoul(text));
  return value >= 1 && value <= max;
}

}  // namespace

void ImageRescue(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  enum : int { kOptionMap = 1000, kOptionSize, kOptionRetries };
  constexpr CommandOption kOptions[] = {{kOptionMap, 0, "map", true},
                                        {kOptionSize, 0, "size", true},
                                        {kOptionRetries, 0, "retries", true}};
  const ParsedWords parsed = ParseWords(console, words, kOptions);
  std::string map_option;
  std::string size_option;
  std::string retries_option;
  for (const ParsedOption& option : parsed.options) {
    if (option.id == kOptionMap) map_option = option.value;
    if (option.id == kOptionSize) size_option = option.value;
    if (option.id == kOptionRetries) retries_option = option.value;
  }
  const std::vector<std::string>& operands = parsed.operands;
  if (operands.size() != 2) WrongCommandLine(console, "rescue: erwartet LAUFWERK ABZUG");
  uint8_t drive = 0;
  if (!ParseDriveLetter(operands[0], drive)) {
    WrongCommandLine(console, "rescue: " + operands[0] + " ist kein Laufwerk (A: bis Z:)");
  }
  uint32_t retries = kBiosAttempts;
  if (!retries_option.empty() && !ParseCount(retries_option, 1000, retries)) {
    WrongCommandLine(console,
                     "rescue: --retries " + retries_option + " ist keine Zahl von 1 bis 1000");
  }
  const DiskFormat* size = nullptr;
  if (!size_option.empty()) {
    uint16_t size_kb = 0;
    if (ParseSizeKB(size_option, size_kb)) size = FindFormatOfSize(size_kb);
    if (size == nullptr) {
      WrongCommandLine(console, "rescue: --size " + size_option + " ist keine Größe der Tabelle");
    }
  }

  StandardErrorConsole errors(console);
  const std::string drive_name = DriveLetterName(drive);
  RequireDiskInDrive(platform, errors, drive, drive_name);

  const std::string image_path = platform.files.FullPath(operands[1]);
  const std::string map_path =
      platform.files.FullPath(map_option.empty() ? operands[1] + ".map" : map_option);
  // The map would be renamed over the image.
  if (map_path == image_path) WrongCommandLine(console, "rescue: --map nennt den Abzug selbst");
  // A drive whose path is IMAGE or its map would be read while it is
  // written: refused before either file is created or opened.
  if (DriveIsFile(platform.drives, drive, platform.files.IdentityOfName(operands[1]))) {
    RefuseSelfCopy(errors, image_path, drive_name);
  }
  if (DriveIsFile(platform.drives, drive, platform.files.IdentityOfName(map_path))) {
    RefuseSelfCopy(errors, map_path, drive_name);
  }
  ClaimDrive(platform, errors, drive, drive_name, false);

  const FileSystem::Attributes image = platform.files.GetAttributes(image_path);
  const FileSystem::Attributes map = platform.files.GetAttributes(map_path);
  const bool image_there = image.exists && !image.is_directory;
  const bool map_there = map.exists && !map.is_directory;
  if (image_there && !map_there) FileExistsAlready(console, image_path);
  if (map_there && !image_there) FileExistsAlready(console, map_path);

  std::vector<std::string> command_line = {"traximg", "rescue"};
  command_line.insert(command_line.end(), words.begin(), words.end());
  const bool resume = image_there && map_there;
  const Stopwatch stopwatch(platform.clock);
  RescueImage files(platform, errors, image_path, map_path, std::move(command_line), stopwatch);
  if (resume) files.Resume();
  const RescueGeometry found =
      FindRescueGeometry(platform, errors, drive, drive_name, size, resume, files);
  const Geometry& geometry = found.geometry;
  files.Prepare(resume, geometry);
  RescueReport report(console, geometry, stopwatch);
  if (!found.boot_sector.empty() && !files.HoldsBootSector()) {
    files.WriteSectors(0, found.boot_sector.data(), 1);
  }
  files.SetPosition(0);
  files.SetPhase('?', 1);
  files.Checkpoint();
  report.Start(drive_name, files);

  const RescueDrive reader{platform.drives, drive, static_cast<int>(retries)};
  const std::vector<bool> pending = FirstPass(reader, geometry, files, report);
  SectorPass(reader, geometry, pending, files, report);
  files.Complete(geometry);
  report.Finish(files);
}

}  // namespace trax
