#include <algorithm>
#include <string>
#include <vector>

#include "app/drive_claim.h"
#include "app/image_note.h"
#include "app/traximg/command_line.h"
#include "app/traximg/damage_text.h"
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
#include "image/fat_damage.h"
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

// A resume reads on only from the disk it began with: the disk's sector 0
// against the image's, before anything is written. One that cannot be
// read now cannot be compared, and the rescue goes on, saying so.
void RequireSameDisk(const RescueDrive& reader, Console& errors, const std::string& drive_name,
                     RescueImage& files) {
  uint8_t image_boot[kSectorBytes] = {};
  uint8_t disk_boot[kSectorBytes] = {};
  if (!files.ReadBootSector(image_boot)) return;
  if (BiosReadSectors(reader.drives, disk_boot, reader.drive, 0, 0, 1, 1, 1, kBiosAttempts) != 0) {
    errors.WriteErrorText("traximg: Sektor 0 ist auf Laufwerk " + drive_name +
                          " nicht mehr lesbar; ob dort dieselbe Diskette liegt, bleibt "
                          "ungeprüft.\n");
    return;
  }
  if (std::equal(std::begin(disk_boot), std::end(disk_boot), std::begin(image_boot))) return;
  errors.WriteErrorText("Im Laufwerk " + drive_name +
                        " liegt eine andere Diskette: ihr Sektor 0 ist nicht der des Abzugs ");
  errors.WriteErrorName(files.path());
  errors.WriteErrorText(".\nNichts wurde geschrieben.\n");
  EndProgram(kExitSectorsUnreadable);
}

// After a request to stop: a checkpoint, then the summary, unless the
// terminal is gone; status 255 either way.
[[noreturn]] void Interrupted(Interrupts& interrupts, RescueImage& files, RescueReport& report) {
  files.Checkpoint(RescueImage::When::kLast);
  if (interrupts.Pending() == Interruption::kHangUp) EndProgram(255);
  report.FinishInterrupted(files);
}

// `fs` (the default) follows the file system the boot sector describes, as
// the image holds it (read from the disk or by an earlier run); without one
// the order is linear.
PassOrder ChooseOrder(const std::string& option, const Geometry& geometry, RescueImage& files) {
  uint8_t boot[kSectorBytes];
  if (option == "linear" || !files.HoldsBootSector() || !files.ReadBootSector(boot)) {
    return PassOrder(geometry);
  }
  const std::optional<Fat12Layout> layout = LayoutForOrder(boot);
  return layout ? PassOrder(geometry, *layout) : PassOrder(geometry);
}

// The damaged files for the final report, when sectors are unread and the
// disk holds a FAT12 file system by its boot sector: at most 20 of them.
std::string DamagedFilesText(const Geometry& geometry, RescueImage& files) {
  constexpr size_t kFilesShown = 20;
  const std::vector<char>& states = files.map().sectors;
  const UnreadSectors unread = UnreadSectors::FromMapStates(states, geometry.TotalSectors());
  // The disk's copy in memory only when there is damage to look for.
  if (unread.Count() == 0) return "";
  std::vector<uint8_t> disk(size_t{geometry.TotalSectors()} * kSectorBytes);
  if (!files.ReadSectors(0, geometry.TotalSectors(), disk.data())) return "";
  const DamageReport damage = AnalyseDamage(disk, unread);
  if (damage.layout_source != LayoutSource::kBootSector) return "";
  return "\nIm Dateisystem: " + DamageSummary(damage) + DamagedFileLines(damage, kFilesShown);
}

// What the command line asks for.
struct RescueOptions {
  uint8_t drive = 0;
  std::string image_name;  // as given: opened by it, so the kernel resolves it
  std::string map_name;
  const DiskFormat* size = nullptr;  // --size, a row of the table
  uint32_t retries = kBiosAttempts;
  std::string order;  // --order: "fs", "linear" or empty
};

// The command line, checked whole before anything is looked at.
RescueOptions ParseRescueCommandLine(Console& console, const std::vector<std::string>& words) {
  RescueOptions o;
  enum : int { kOptionMap = 1000, kOptionSize, kOptionRetries, kOptionOrder };
  constexpr CommandOption kOptions[] = {{kOptionMap, 0, "map", true},
                                        {kOptionSize, 0, "size", true},
                                        {kOptionRetries, 0, "retries", true},
                                        {kOptionOrder, 0, "order", true}};
  const ParsedWords parsed = ParseWords(console, words, kOptions);
  std::string map_option;
  std::string size_option;
  std::string retries_option;
  for (const ParsedOption& option : parsed.options) {
    // An empty value names nothing: a wrong command line, never the default.
    if (option.value.empty()) {
      WrongCommandLine(console, std::string("rescue: --") +
                                    (option.id == kOptionMap       ? "map"
                                     : option.id == kOptionSize    ? "size"
                                     : option.id == kOptionRetries ? "retries"
                                                                   : "order") +
                                    " ohne Wert");
    }
    if (option.id == kOptionMap) map_option = option.value;
    if (option.id == kOptionSize) size_option = option.value;
    if (option.id == kOptionRetries) retries_option = option.value;
    if (option.id == kOptionOrder) o.order = option.value;
  }
  const std::vector<std::string>& operands = parsed.operands;
  if (operands.size() != 2) WrongCommandLine(console, "rescue: erwartet LAUFWERK ABZUG");
  if (!ParseDriveLetter(operands[0], o.drive)) {
    WrongCommandLine(console, "rescue: " + operands[0] + " ist kein Laufwerk (A: bis Z:)");
  }
  if (!retries_option.empty() && !ParseCount(retries_option, 1000, o.retries)) {
    WrongCommandLine(console,
                     "rescue: --retries " + retries_option + " ist keine Zahl von 1 bis 1000");
  }
  if (!o.order.empty() && o.order != "fs" && o.order != "linear") {
    WrongCommandLine(console, "rescue: --order " + o.order + " ist weder fs noch linear");
  }
  if (!size_option.empty()) {
    uint16_t size_kb = 0;
    if (ParseSizeKB(size_option, size_kb)) o.size = FindFormatOfSize(size_kb);
    if (o.size == nullptr) {
      WrongCommandLine(console, "rescue: --size " + size_option + " ist keine Größe der Tabelle");
    }
  }
  o.image_name = operands[1];
  o.map_name = map_option.empty() ? o.image_name + ".map" : map_option;
  return o;
}

// The run, in the order of its parts: the geometry, the image and its
// map, the passes, the report.
[[noreturn]] void RunRescue(Platform& platform, Console& errors, const RescueOptions& o,
                            bool resume, RescueImage& files, const Stopwatch& stopwatch) {
  const uint8_t drive = o.drive;
  const std::string drive_name = DriveLetterName(drive);
  const RescueGeometry found =
      FindRescueGeometry(platform, errors, drive, drive_name, o.size, resume, files);
  const Geometry& geometry = found.geometry;
  const RescueDrive reader{platform.drives, drive, static_cast<int>(o.retries),
                           platform.interrupts};
  if (resume && files.HoldsBootSector()) RequireSameDisk(reader, errors, drive_name, files);
  // Stopped before anything is made: nothing to keep in order.
  if (platform.interrupts != nullptr && platform.interrupts->Pending() != Interruption::kNone) {
    EndProgram(255);
  }
  files.Prepare(resume, geometry, found.boot_sector);
  RescueReport report(platform.console, geometry, stopwatch);
  if (!found.boot_sector.empty() && !files.HoldsBootSector()) {
    files.WriteSectors(0, found.boot_sector.data(), 1);
  }
  files.SetPosition(0);
  files.SetPhase('?', 1);
  // A new rescue's start checkpoints were made by Prepare.
  if (resume) files.Checkpoint(RescueImage::When::kNow);
  report.Start(drive_name, files);

  // What an earlier run found bad is retried last, after everything else.
  std::vector<uint32_t> bad_before;
  for (uint32_t s = 0; s < geometry.TotalSectors(); ++s) {
    if (files.map().sectors[s] == kSectorBad) bad_before.push_back(s);
  }
  const PassOrder order = ChooseOrder(o.order, geometry, files);
  if (!FirstPass(reader, geometry, order, files, report)) {
    Interrupted(*platform.interrupts, files, report);
  }
  const bool more = !bad_before.empty() || files.Count(kSectorFailed) != 0;
  if (more) files.Checkpoint(RescueImage::When::kNow);
  if (!SectorPass(reader, geometry, order, files, report) ||
      !RetryPass(reader, geometry, order, bad_before, files, report)) {
    Interrupted(*platform.interrupts, files, report);
  }
  const std::string damage = DamagedFilesText(geometry, files);
  files.Complete(geometry);
  report.Finish(files, damage);
}

}  // namespace

void ImageRescue(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  const RescueOptions o = ParseRescueCommandLine(console, words);
  // From here a request to stop waits for the transfer under way and a
  // checkpoint (or, before the files are made, ends the rescue there).
  if (platform.interrupts != nullptr) platform.interrupts->Hold();
  StandardErrorConsole errors(console);
  const uint8_t drive = o.drive;
  const std::string drive_name = DriveLetterName(drive);
  RequireDiskInDrive(platform, errors, drive, drive_name);

  // Opened by the names as given, so the kernel resolves them; messages
  // show the full paths.
  const std::string& image_name = o.image_name;
  const std::string& map_name = o.map_name;
  const std::string image_path = platform.files.FullPath(image_name);
  const std::string map_path = platform.files.FullPath(map_name);
  // The map would be renamed over the image.
  if (map_path == image_path) WrongCommandLine(console, "rescue: --map nennt den Abzug selbst");
  // A drive whose path is IMAGE or its map would be read while it is
  // written: refused before either file is created or opened.
  if (DriveIsFile(platform.drives, drive, platform.files.IdentityOfName(image_name))) {
    RefuseSelfCopy(errors, image_path, drive_name);
  }
  if (DriveIsFile(platform.drives, drive, platform.files.IdentityOfName(map_name))) {
    RefuseSelfCopy(errors, map_path, drive_name);
  }
  ClaimDrive(platform, errors, drive, drive_name, false);

  const FileSystem::Attributes image = platform.files.GetAttributes(image_name);
  const FileSystem::Attributes map = platform.files.GetAttributes(map_name);
  const bool image_there = image.exists && !image.is_directory;
  const bool map_there = map.exists && !map.is_directory;
  if (map_there && !image_there) FileExistsAlready(console, map_path);

  std::vector<std::string> command_line = {"traximg", "rescue"};
  command_line.insert(command_line.end(), words.begin(), words.end());
  const bool resume = image_there && map_there;
  const Stopwatch stopwatch(platform.clock);
  RescueImage files(platform, errors, {image_name, image_path, map_name, map_path},
                    std::move(command_line), stopwatch);
  // An image without its map is one a run left before its first
  // checkpoint, when it is empty; any other is refused untouched.
  if (image_there && !map_there) files.AdoptEmptyImage();
  if (resume) files.Resume();
  RunRescue(platform, errors, o, resume, files, stopwatch);
}

}  // namespace trax
