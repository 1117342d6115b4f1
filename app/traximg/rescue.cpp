#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/copy_limits.h"
#include "app/image_note.h"
#include "app/traximg/command_line.h"
#include "app/traximg/create.h"
#include "app/traximg/drive_check.h"
#include "app/traximg/report.h"
#include "app/traximg/sector_map.h"
#include "app/traximg/traximg.h"
#include "floppy/bios_track.h"
#include "floppy/track_side.h"
#include "image/bpb.h"
#include "image/creation.h"
#include "image/rescue_map.h"
#include "image/unread_marker.h"
#include "messages/messages.h"
#include "util/program_end.h"

namespace trax {

namespace {

constexpr int16_t kCodeImageWriteFailed = -5;  // "Fehler beim Schreiben in den Diskettenabzug %s"
constexpr int16_t kCodeWriteFailed = 101;      // "Schreibfehler auf Diskette/Platte %s"
constexpr uint32_t kMaxMapBytes = 1 << 20;     // far more than any floppy's map
constexpr uint32_t kSectorSize = kSectorBytes;
// How often, at the most, a running rescue forces image and map onto storage.
constexpr uint32_t kSyncSeconds = 5;

constexpr char kSectorRead = kMapFinished;
constexpr char kSectorBad = kMapBadSector;
constexpr char kSectorUntried = kMapNonTried;

// The map in memory: one state per sector.
struct RescueMap {
  std::vector<char> sectors;
  uint64_t current_pos = 0;
  char current_status = '?';  // '?' first pass, '/' sector pass, '+' finished
  uint32_t current_pass = 1;
};

// What became of each sector in this run, for the printed map.
constexpr char kCellFirstPass = '+';
constexpr char kCellSectorPass = '*';
constexpr char kCellUnreadable = 'X';
constexpr char kCellUntried = '?';

// A whole number from 1 to `max`.
bool ParseCount(const std::string& text, uint32_t max, uint32_t& value) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  value = static_cast<uint32_t>(std::stoul(text));
  return value >= 1 && value <= max;
}

uint32_t SecondsOfDay(const TimeOfDay& t) { return t.hour * 3600u + t.minute * 60u + t.second; }

// The geometry a boot sector gives, with the refusals of a disk copy.
bool GeometryOfBootSector(const uint8_t* boot, ReadGeometry& geometry) {
  const Bpb bpb = ReadBpb(boot);
  if (CheckDiskGeometry(bpb) != DiskGeometry::kCopyable) return false;
  geometry.track_sides = static_cast<uint16_t>(bpb.total_sectors / bpb.sectors_per_track);
  geometry.heads = bpb.heads;
  geometry.sectors = static_cast<uint8_t>(bpb.sectors_per_track);
  return true;
}

// Writes through the file seam, ending the program with the catalogue's
// report on any failure; a short write (a full disk) under `short_code`.
class CheckedFile {
 public:
  CheckedFile(FileSystem& files, Console& errors, std::string path, int16_t short_code)
      : files_(files), errors_(errors), path_(std::move(path)), short_code_(short_code) {}
  ~CheckedFile() {
    if (handle_ >= 0) files_.Close(handle_);
  }
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;

  void Open(uint16_t code) {
    if (const uint16_t error = TryOpen(code); error != 0) Fail(error);
  }
  uint16_t TryOpen(uint16_t code) {
    const FileSystem::OpenResult opened = files_.Open(path_, code);
    if (opened.handle >= 0) handle_ = opened.handle;
    return opened.handle >= 0 ? 0 : opened.dos_error;
  }
  int64_t Size() {
    const FileSystem::SeekResult end = files_.Seek(handle_, 0, SeekFrom::kEnd);
    if (end.dos_error != 0) Fail(end.dos_error);
    return end.position;
  }
  void WriteAt(int64_t position, const void* data, uint32_t count) {
    const FileSystem::SeekResult seek = files_.Seek(handle_, position, SeekFrom::kStart);
    if (seek.dos_error != 0) Fail(seek.dos_error);
    const FileSystem::IoResult done = files_.Write(handle_, data, count);
    if (done.dos_error != 0) Fail(done.dos_error);
    if (done.count != count) Fail(short_code_);
  }
  // Bytes from `position`; fewer at the end of the file.
  uint32_t ReadAt(int64_t position, void* data, uint32_t count) {
    const FileSystem::SeekResult seek = files_.Seek(handle_, position, SeekFrom::kStart);
    if (seek.dos_error != 0) Fail(seek.dos_error);
    const FileSystem::IoResult done = files_.Read(handle_, data, count);
    if (done.dos_error != 0) Fail(done.dos_error);
    return done.count;
  }
  void Sync() {
    if (const uint16_t error = files_.Sync(handle_); error != 0) Fail(error);
  }
  void Close() {
    const int handle = handle_;
    handle_ = -1;
    if (const uint16_t error = files_.Close(handle); error != 0) Fail(error);
  }
  [[noreturn]] void Fail(int16_t code) {
    FatalError(errors_, code, path_);
    EndProgram(0xFFFF);
  }
  [[noreturn]] void Fail(uint16_t code) { Fail(static_cast<int16_t>(code)); }
  const std::string& path() const { return path_; }

 private:
  FileSystem& files_;
  Console& errors_;
  std::string path_;
  int16_t short_code_;
  int handle_ = -1;
};

class Rescue {
 public:
  Rescue(Platform& platform, Console& errors, uint8_t drive, std::string drive_name,
         std::string image_path, std::string map_path, int retries,
         std::vector<std::string> command_line)
      : platform_(platform),
        console_(platform.console),
        errors_(errors),
        drive_(drive),
        drive_name_(std::move(drive_name)),
        image_(platform.files, errors, image_path, kCodeImageWriteFailed),
        map_path_(std::move(map_path)),
        retries_(retries),
        command_line_(std::move(command_line)) {}

  [[noreturn]] void Run(bool resume, const std::string& size_option);

 private:
  void ReadMapFile();
  void FindGeometry(bool resume, const std::string& size_option);
  [[noreturn]] void BootSectorFailure(const char* what);
  void PrepareImage(bool resume);
  // The map written anew beside itself and put in place in one step, so an
  // interrupted run leaves a map that agrees with the image. `durable` (the
  // end) and every kSyncSeconds while it runs, the image and then the map
  // are forced onto storage first, so that a power loss leaves at most the
  // last few seconds to read again; forcing every track side would cost
  // many times the reading of a good disk.
  void SaveMap(bool durable = false);
  void FirstPass();
  void SectorPass();
  void WriteSectors(uint32_t first_sector, const uint8_t* data, uint32_t count, char cell);
  void Progress(uint16_t track_side, bool last);
  [[noreturn]] void Finish();
  uint32_t Count(char state) const {
    return static_cast<uint32_t>(std::count(map_.sectors.begin(), map_.sectors.end(), state));
  }
  uint32_t SecondsSinceStart() {
    const uint32_t now = SecondsOfDay(platform_.clock.Time());
    return (now + 86400 - start_seconds_) % 86400;  // across midnight too
  }

  Platform& platform_;
  Console& console_;
  Console& errors_;
  uint8_t drive_;
  std::string drive_name_;
  CheckedFile image_;
  std::string map_path_;
  int retries_;
  std::vector<std::string> command_line_;

  ReadGeometry geometry_{};
  RescueMap map_;
  std::string map_text_;  // the map file read at a resume
  std::vector<char> cells_;
  std::vector<uint8_t> boot_sector_;  // sector 0 as read from the disk, if it was
  std::vector<bool> pending_;         // sectors the first pass could not read
  uint32_t retried_ = 0;              // sectors taken into the sector pass
  uint32_t start_seconds_ = 0;
  uint32_t synced_seconds_ = 0;  // since the start, at the last durable save
};

void Rescue::ReadMapFile() {
  CheckedFile map(platform_.files, errors_, map_path_, kCodeWriteFailed);
  map.Open(kOpenRead);
  const int64_t size = map.Size();
  if (size > kMaxMapBytes) FatalError(errors_, kErrInvalidImage, map_path_);
  map_text_.resize(static_cast<size_t>(size));
  if (map.ReadAt(0, map_text_.data(), static_cast<uint32_t>(size)) != size) {
    FatalError(errors_, kErrInvalidImage, map_path_);
  }
  map.Close();
  const std::optional<Mapfile> read = ParseMapfile(map_text_);
  if (!read) FatalError(errors_, kErrInvalidImage, map_path_);
  // Sectors of states other tools write count as not yet read.
  map_.sectors = SectorStates(*read, (read->End() + kSectorSize - 1) / kSectorSize);
  for (char& state : map_.sectors) {
    if (state != kSectorRead && state != kSectorBad) state = kSectorUntried;
  }
  map_.current_pos = read->current_pos;
  map_.current_status = read->current_status;
  map_.current_pass = read->current_pass;
}

void Rescue::BootSectorFailure(const char* what) {
  errors_.WriteErrorText(what);
  errors_.WriteErrorName(drive_name_);
  errors_.WriteErrorText(
      "\nMit --size KB nimmt traximg rescue die Geometrie aus der Größentabelle statt aus dem "
      "Bootsektor.\n");
  EndProgram(kExitSectorsUnreadable);
}

void Rescue::FindGeometry(bool resume, const std::string& size_option) {
  if (!size_option.empty()) {
    // Checked with the command line.
    uint16_t size_kb = 0;
    ParseSizeKB(size_option, size_kb);
    const ImageSize& size = *FindImageSize(size_kb);
    geometry_ = {static_cast<uint16_t>(size.cylinders * 2), 2, size.sectors_per_track};
    return;
  }
  if (resume && !map_.sectors.empty() && map_.sectors[0] == kSectorRead) {
    // Sector 0 is in the image already: the disk need not be asked again.
    uint8_t boot[kSectorSize] = {};
    if (image_.ReadAt(0, boot, kSectorSize) != kSectorSize ||
        !GeometryOfBootSector(boot, geometry_)) {
      errors_.WriteErrorText("Ungültiger Bootsektor im Diskettenabzug ");
      errors_.WriteErrorName(image_.path());
      errors_.WriteErrorText(
          "\nMit --size KB nimmt traximg rescue die Geometrie aus der Größentabelle.\n");
      EndProgram(kExitSectorsUnreadable);
    }
    return;
  }
  std::vector<uint8_t> boot(kCopyBufferBytes);
  if (BiosReadTrack(platform_.drives, boot.data(), drive_, 0, 0, 1) != 0) {
    BootSectorFailure("Der Bootsektor ist nicht lesbar auf Laufwerk ");
  }
  switch (CheckDiskGeometry(ReadBpb(boot.data()))) {
    case DiskGeometry::kCopyable:
      break;
    case DiskGeometry::kInvalid:
      BootSectorFailure("Ungültiger Bootsektor auf Laufwerk ");
    case DiskGeometry::kUnsupported:
      BootSectorFailure("Nicht unterstütztes Diskettenformat auf Laufwerk ");
  }
  GeometryOfBootSector(boot.data(), geometry_);
  boot_sector_.assign(boot.begin(), boot.begin() + kSectorSize);
}

void Rescue::PrepareImage(bool resume) {
  const uint32_t total = geometry_.TotalSectors();
  if (!resume) {
    map_.sectors.assign(total, kSectorUntried);
    // Exclusive: a file that appeared since the test is not overwritten.
    const uint16_t error = image_.TryOpen(kOpenCreateNew);
    if (error == kDosFileExists) FileExistsAlready(console_, image_.path());
    if (error != 0) image_.Fail(error);
    // The map at once, before the image grows: a run stopped from here on
    // leaves the pair, which the same command resumes.
    SaveMap();
  }
  // The image is full size before anything is read, every sector not read
  // holding its marker: a sector written later lands in its place, and no
  // gap of zeros ever stands for data. At a resume only what lies past the
  // image's end is added (and a last sector cut short is completed), so
  // nothing the image holds changes.
  const int64_t size = image_.Size();
  const uint32_t present = static_cast<uint32_t>(std::min<int64_t>(size / kSectorSize, total));
  for (uint32_t s = present; s < total; ++s) {
    // A sector the image does not hold cannot count as read.
    if (map_.sectors[s] == kSectorRead) map_.sectors[s] = kSectorUntried;
  }
  std::vector<uint8_t> markers(size_t{geometry_.sectors} * kSectorSize);
  for (uint32_t s = present; s < total;) {
    const uint32_t side_end = (s / geometry_.sectors + 1) * geometry_.sectors;
    const uint32_t count = std::min(side_end, total) - s;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t sector = s + i;
      const uint16_t side = static_cast<uint16_t>(sector / geometry_.sectors);
      const TrackSidePlace place = PlaceOfTrackSide(side, geometry_.heads);
      UnreadSectorMarker(place.cylinder, place.head,
                         static_cast<uint8_t>(sector % geometry_.sectors + 1),
                         markers.data() + size_t{i} * kSectorSize);
    }
    image_.WriteAt(int64_t{s} * kSectorSize, markers.data(), count * kSectorSize);
    s += count;
  }
  cells_.resize(total);
  for (uint32_t s = 0; s < total; ++s) {
    cells_[s] = map_.sectors[s] == kSectorRead ? kCellFirstPass : kCellUntried;
  }
  // The boot sector the geometry came from is data read like any other.
  if (!boot_sector_.empty() && map_.sectors[0] != kSectorRead) {
    WriteSectors(0, boot_sector_.data(), 1, kCellFirstPass);
  }
  map_.current_pos = 0;
  map_.current_status = '?';
  map_.current_pass = 1;
  SaveMap();
}

void Rescue::SaveMap(bool durable) {
  const uint32_t now = SecondsSinceStart();
  durable = durable || now - synced_seconds_ >= kSyncSeconds;
  if (durable) {
    image_.Sync();
    synced_seconds_ = now;
  }
  const std::string fresh = map_path_ + ".new";
  {
    CheckedFile map(platform_.files, errors_, fresh, kCodeWriteFailed);
    map.Open(kOpenCreate);
    const std::string text = FormatMapfile(
        {map_.current_pos, map_.current_status, map_.current_pass, BlocksOfSectors(map_.sectors)},
        command_line_);
    map.WriteAt(0, text.data(), static_cast<uint32_t>(text.size()));
    if (durable) map.Sync();
    map.Close();
  }
  if (const uint16_t error = platform_.files.Rename(fresh, map_path_, durable); error != 0) {
    FatalError(errors_, static_cast<int16_t>(error), map_path_);
  }
}

void Rescue::WriteSectors(uint32_t first_sector, const uint8_t* data, uint32_t count, char cell) {
  image_.WriteAt(int64_t{first_sector} * kSectorSize, data, count * kSectorSize);
  for (uint32_t s = first_sector; s < first_sector + count; ++s) {
    map_.sectors[s] = kSectorRead;
    cells_[s] = cell;
  }
}

void Rescue::Progress(uint16_t track_side, bool last) {
  char text[160];
  std::snprintf(text, sizeof text,
                "Spurseite %3u von %3u: %u Sektoren gelesen, %u fehlerhaft, %u wiederholt, %s",
                unsigned{track_side} + 1, unsigned{geometry_.track_sides}, Count(kSectorRead),
                Count(kSectorBad), retried_, Elapsed(SecondsSinceStart()).c_str());
  WriteProgressLine(console_, console_.OutputIsTerminal(), text);
  if (last && console_.OutputIsTerminal()) console_.WriteText("\n");
}

// Every track side once: each run of sectors not yet read in one transfer,
// one attempt, so all that reads at once is safe before any time goes into
// retries.
void Rescue::FirstPass() {
  std::vector<uint8_t> buffer(size_t{geometry_.sectors} * kSectorSize);
  pending_.assign(geometry_.TotalSectors(), false);
  for (uint16_t side = 0; side < geometry_.track_sides; ++side) {
    const TrackSidePlace place = PlaceOfTrackSide(side, geometry_.heads);
    const uint32_t base = uint32_t{side} * geometry_.sectors;
    bool read_any = false;
    for (uint32_t s = 0; s < geometry_.sectors;) {
      if (map_.sectors[base + s] == kSectorRead) {
        ++s;
        continue;
      }
      uint32_t end = s + 1;
      while (end < geometry_.sectors && map_.sectors[base + end] != kSectorRead) ++end;
      const auto count = static_cast<uint8_t>(end - s);
      map_.current_pos = uint64_t{base + s} * kSectorSize;
      if (BiosReadSectors(platform_.drives, buffer.data(), drive_, place.head, place.cylinder,
                          static_cast<uint8_t>(s + 1), count, geometry_.sectors, 1) == 0) {
        WriteSectors(base + s, buffer.data(), count, kCellFirstPass);
      } else {
        for (uint32_t i = s; i < end; ++i) pending_[base + i] = true;
      }
      read_any = true;
      s = end;
    }
    if (read_any) SaveMap();
    Progress(side, false);
  }
}

// Each sector the first pass left, up to `retries_` attempts with a reset
// after every failed one. The map is saved after each sector: retries of a
// bad one take seconds, and what was read until then stays safe.
void Rescue::SectorPass() {
  uint8_t buffer[kSectorSize];
  map_.current_status = '/';
  map_.current_pass = 2;
  for (uint16_t side = 0; side < geometry_.track_sides; ++side) {
    const TrackSidePlace place = PlaceOfTrackSide(side, geometry_.heads);
    const uint32_t base = uint32_t{side} * geometry_.sectors;
    bool read_any = false;
    for (uint32_t s = 0; s < geometry_.sectors; ++s) {
      if (!pending_[base + s]) continue;
      ++retried_;
      map_.current_pos = uint64_t{base + s} * kSectorSize;
      if (BiosReadSectors(platform_.drives, buffer, drive_, place.head, place.cylinder,
                          static_cast<uint8_t>(s + 1), 1, geometry_.sectors, retries_) == 0) {
        WriteSectors(base + s, buffer, 1, kCellSectorPass);
      } else {
        map_.sectors[base + s] = kSectorBad;
        cells_[base + s] = kCellUnreadable;
      }
      SaveMap();
      read_any = true;
    }
    if (read_any) Progress(side, false);
  }
}

void Rescue::Finish() {
  map_.current_pos = geometry_.Bytes();
  map_.current_status = '+';
  SaveMap(true);
  image_.Close();
  Progress(static_cast<uint16_t>(geometry_.track_sides - 1), true);
  console_.WriteText("\n");
  WriteSectorMap(console_, geometry_, cells_,
                 {{kCellFirstPass, "gelesen"},
                  {kCellSectorPass, "einzeln gelesen"},
                  {kCellUnreadable, "unlesbar"},
                  {kCellUntried, "nicht versucht"}});
  const uint32_t read = Count(kSectorRead);
  const uint32_t bad = Count(kSectorBad);
  const uint32_t untried = Count(kSectorUntried);
  const auto in = [&](char cell) {
    return static_cast<uint32_t>(std::count(cells_.begin(), cells_.end(), cell));
  };
  char summary[192];
  std::snprintf(summary, sizeof summary,
                "\n%u Sektoren: %u gelesen (%u einzeln), %u unlesbar, %u nicht versucht; %llu von "
                "%u Bytes im Abzug.\n",
                geometry_.TotalSectors(), read, in(kCellSectorPass), bad, untried,
                static_cast<unsigned long long>(uint64_t{read} * kSectorSize), geometry_.Bytes());
  console_.WriteText(summary);
  EndProgram(bad + untried == 0 ? 0 : kExitSectorsUnreadable);
}

void Rescue::Run(bool resume, const std::string& size_option) {
  start_seconds_ = SecondsOfDay(platform_.clock.Time());
  if (resume) {
    ReadMapFile();
    image_.Open(kOpenReadWrite);
  }
  FindGeometry(resume, size_option);
  if (resume && map_.sectors.size() != geometry_.TotalSectors()) {
    FatalError(errors_, kErrInvalidImage, map_path_);
  }
  PrepareImage(resume);
  console_.WriteText("Laufwerk " + drive_name_ + " -> ");
  console_.WriteName(image_.path());
  char header[128];
  std::snprintf(header, sizeof header,
                "\n%u Spuren, %u Sektoren pro Spur, %u Seiten; %u Sektoren zu lesen\n",
                (unsigned{geometry_.track_sides} + geometry_.heads - 1) / geometry_.heads,
                unsigned{geometry_.sectors}, unsigned{geometry_.heads},
                geometry_.TotalSectors() - Count(kSectorRead));
  console_.WriteText(header);
  FirstPass();
  SectorPass();
  Finish();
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
  if (!size_option.empty()) {
    uint16_t size_kb = 0;
    if (!ParseSizeKB(size_option, size_kb) || FindImageSize(size_kb) == nullptr) {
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

  const FileSystem::Attributes image = platform.files.GetAttributes(image_path);
  const FileSystem::Attributes map = platform.files.GetAttributes(map_path);
  const bool image_there = image.exists && !image.is_directory;
  const bool map_there = map.exists && !map.is_directory;
  if (image_there && !map_there) FileExistsAlready(console, image_path);
  if (map_there && !image_there) FileExistsAlready(console, map_path);

  std::vector<std::string> command_line = {"traximg", "rescue"};
  command_line.insert(command_line.end(), words.begin(), words.end());
  Rescue rescue(platform, errors, drive, drive_name, image_path, map_path,
                static_cast<int>(retries), command_line);
  rescue.Run(image_there && map_there, size_option);
}

}  // namespace trax
