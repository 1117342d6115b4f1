#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/drive_claim.h"
#include "app/traximg/bag.h"
#include "app/traximg/command_line.h"
#include "app/traximg/create.h"
#include "app/traximg/damage_json.h"
#include "app/traximg/disk_content.h"
#include "app/traximg/file_list.h"
#include "app/traximg/image_report.h"
#include "app/traximg/ingest_box.h"
#include "app/traximg/report.h"
#include "app/traximg/sector_map.h"
#include "app/traximg/traximg.h"
#include "app/traximg/whole_file.h"
#include "floppy/bios_track.h"
#include "geometry/disk_formats.h"
#include "geometry/geometry.h"
#include "image/bpb.h"
#include "image/fat_damage.h"
#include "image/rescue_map.h"
#include "image/unread_sectors.h"
#include "messages/codes.h"
#include "messages/messages.h"
#include "text/json.h"
#include "util/program_end.h"
#include "util/version.h"

namespace trax {

namespace {

using json::Value;

// How often an empty drive is looked at again.
constexpr uint32_t kDiskPollMs = 500;
// Exit value when the drive holds another disk than the one to continue:
// the catalogue's "Laufwerk %s nicht bereit".
constexpr uint16_t kExitWrongDisk = 152;

struct Options {
  uint8_t drive = 0;
  std::string drive_word;
  std::string folder;  // full path
  std::string prefix;
  uint32_t retries = kBiosAttempts;
  std::string size;                         // as given; empty: the geometry from the boot sector
  const DiskFormat* size_format = nullptr;  // its row
  bool second_read = false;
  bool bagit = false;
  std::optional<std::string> note;
  std::vector<std::string> command_line;
};

// Passes everything on and keeps what went to standard error, for the
// failure a disk's record names.
class RecordingConsole : public Console {
 public:
  explicit RecordingConsole(Console& console) : console_(console) {}
  void WriteText(std::string_view text) override { console_.WriteText(text); }
  void WriteName(std::string_view bytes) override { console_.WriteName(bytes); }
  void WriteErrorText(std::string_view text) override {
    errors.append(text);
    console_.WriteErrorText(text);
  }
  void WriteErrorName(std::string_view bytes) override {
    errors.append(bytes);
    console_.WriteErrorName(bytes);
  }
  void ReadLine() override { console_.ReadLine(); }
  std::optional<std::string> ReadInputLine() override { return console_.ReadInputLine(); }
  bool OutputIsTerminal() override { return console_.OutputIsTerminal(); }
  bool InputIsTerminal() override { return console_.InputIsTerminal(); }
  // The first line that says something.
  std::string FirstLine() const {
    size_t start = errors.find_first_not_of("\r\n");
    if (start == std::string::npos) return {};
    const size_t end = errors.find_first_of("\r\n", start);
    return errors.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  std::string errors;

 private:
  Console& console_;
};

// Days since 1970-01-01 as a civil date (the proleptic Gregorian calendar).
void CivilDate(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2);
}

std::string UtcDate(int64_t seconds) {
  const int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilDate(days, year, month, day);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
  return text;
}

std::string UtcTimestamp(int64_t seconds) {
  const int64_t of_day = ((seconds % 86400) + 86400) % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "T%02u:%02u:%02uZ", static_cast<unsigned>(of_day / 3600),
                static_cast<unsigned>(of_day / 60 % 60), static_cast<unsigned>(of_day % 60));
  return UtcDate(seconds) + text;
}

bool ParseRetries(const std::string& text, uint32_t& value) {
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  value = static_cast<uint32_t>(std::stoul(text));
  return value >= 1 && value <= 1000;
}

Value OptionalString(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value();
}

// A map as the state of each sector.
struct SectorMap {
  std::vector<char> sectors;
  char current_status = kMapNonTried;
};

std::optional<SectorMap> ReadSectorMap(FileSystem& files, const std::string& path) {
  std::string text;
  if (ReadWholeFile(files, path, text) != 0) return std::nullopt;
  const std::optional<Mapfile> map = ParseMapfile(text);
  if (!map) return std::nullopt;
  return SectorMap{SectorStates(*map, (map->End() + kSectorBytes - 1) / kSectorBytes),
                   map->current_status};
}

// What a rescue left: the image's map and the geometry it read with.
struct RescueResult {
  SectorMap map;
  Geometry geometry;
  uint32_t Total() const { return geometry.TotalSectors(); }
  uint32_t Count(char state) const {
    return static_cast<uint32_t>(std::count(map.sectors.begin(), map.sectors.end(), state));
  }
};

// The files a FAT directory tree lists, read from the sectors `read` marks.
Value FilesJson(const std::string& image, const std::vector<bool>& read) {
  Value files = Value::Array();
  if (const std::optional<std::vector<ListedFile>> listed =
          ListFiles({reinterpret_cast<const uint8_t*>(image.data()), image.size()}, read)) {
    for (const ListedFile& f : *listed) {
      files.Append(Value::Object({{"path", f.path},
                                  {"size", f.size},
                                  {"modified", f.modified},
                                  {"attributes", f.attributes}}));
    }
  }
  return files;
}

// Null when there was no second read.
Value SecondReadJson(const std::optional<std::vector<uint32_t>>& unstable) {
  Value second_read;
  if (unstable) {
    Value list = Value::Array();
    for (uint32_t s : *unstable) list.Append(s);
    second_read = Value::Object({{"unstable", list}});
  }
  return second_read;
}

class Box {
 public:
  Box(Platform& platform, Options options)
      : platform_(platform),
        console_(platform.console),
        errors_(platform.console),
        options_(std::move(options)),
        folder_(platform.files, options_.folder, options_.prefix, options_.bagit),
        catalogue_(platform.files) {}

  [[noreturn]] void Run();

 private:
  void OpenFolder();
  void TidyUp();
  void RemoveLeftovers();
  bool Prompt(uint32_t number, bool continuing);
  void WaitForDisk();
  // Sector 0 of the disk in the drive, when it reads.
  std::optional<std::vector<uint8_t>> DriveSector0();
  // Sector 0 of a disk's image, when its rescue read it.
  std::optional<std::vector<uint8_t>> ImageSector0(uint32_t number);
  bool SameDiskAsImage(uint32_t number);
  bool ContinueInterrupted(uint32_t number);
  bool TakeDisk(uint32_t number);
  void ImageDisk(uint32_t number);
  Value SidecarHead(int64_t started);
  uint16_t RunRescue(uint32_t number, RecordingConsole& recording);
  void FinishUnreadDisk(uint32_t number, Value sidecar, int64_t finished, uint16_t exit_value,
                        const RecordingConsole& recording);
  void FinishReadDisk(uint32_t number, Value sidecar, const RescueResult& rescue,
                      const std::optional<std::vector<uint32_t>>& unstable, int64_t seconds,
                      int64_t done);
  Value DiskJson(uint32_t number, const Geometry& g, const ContentChecksums& sums);
  Value BootSectorJson(uint32_t number, const RescueResult& rescue, std::string& label);
  void WriteSummary(uint32_t number, const std::string& label, uint32_t unread_count,
                    const std::optional<std::vector<uint32_t>>& unstable,
                    const DamageReport& damage, const std::string& sha256,
                    std::optional<uint32_t> duplicate);
  std::optional<RescueResult> ReadRescue(uint32_t number);
  std::vector<uint32_t> SecondRead(uint32_t number, const RescueResult& rescue);
  Value DriveJson();
  void Finish(uint32_t number, Value sidecar);
  void UpdateBag();
  [[noreturn]] void FolderFailure(uint16_t code, const std::string& path);
  void Failed(uint16_t exit_value) {
    if (first_failure_ == 0) first_failure_ = exit_value;
  }
  [[noreturn]] void End();
  Value CommandLine() const {
    Value words = Value::Array();
    for (const std::string& w : options_.command_line) words.Append(w);
    return words;
  }

  Platform& platform_;
  Console& console_;
  StandardErrorConsole errors_;
  Options options_;
  BoxFolder folder_;
  Catalogue catalogue_;
  uint32_t next_ = 1;
  std::optional<uint32_t> interrupted_;
  uint16_t first_failure_ = 0;
  bool any_unread_ = false;
  uint32_t imaged_ = 0;  // disks finished in this run
};

void Box::FolderFailure(uint16_t code, const std::string& path) {
  if (code == kWholeFileShort) code = static_cast<uint16_t>(kCodeDiskWriteFailed);
  ReportFailure(errors_, static_cast<int16_t>(code), path);
  Failed(code);
  End();
}

void Box::OpenFolder() {
  FileSystem& files = platform_.files;
  const FileSystem::Attributes top = files.GetAttributes(options_.folder);
  if (top.exists && !top.is_directory) {
    WriteErrorLine(errors_, "traximg ingest: ", options_.folder, " ist kein Ordner.\n");
    EndProgram(kWrongCommandLineExitValue);
  }
  if (!top.exists) {
    if (const uint16_t e = files.MakeDirectory(options_.folder)) FolderFailure(e, options_.folder);
  }
  // A folder is a bag or not from its first disk on: a catalogue or a bag
  // declaration says it has begun.
  const FileSystem::Attributes declared =
      files.GetAttributes(options_.folder + "/" + kBagDeclaration);
  const FileSystem::Attributes begun = files.GetAttributes(folder_.Catalogue());
  if ((declared.exists || begun.exists) && declared.exists != options_.bagit) {
    WriteErrorLine(errors_, "traximg ingest: ", options_.folder,
                   declared.exists ? " ist ein BagIt-Beutel: weiter nur mit --bagit.\n"
                                   : " wurde ohne --bagit begonnen: weiter nur ohne --bagit.\n");
    EndProgram(kWrongCommandLineExitValue);
  }
  if (options_.bagit && !declared.exists) {
    // The declaration before anything else, so a folder begun as a bag is
    // one even when a kill stops its first run at once.
    const std::string path = options_.folder + "/" + kBagDeclaration;
    if (const uint16_t e = ReplaceWholeFile(files, path, kBagDeclarationText)) {
      FolderFailure(e, path);
    }
  }
  if (options_.bagit && !files.GetAttributes(folder_.Payload()).exists) {
    if (const uint16_t e = files.MakeDirectory(folder_.Payload())) {
      FolderFailure(e, folder_.Payload());
    }
  }
  if (const uint16_t e = catalogue_.Open(folder_.Catalogue())) {
    if (e == kDosLockViolation) {
      WriteErrorLine(errors_, "traximg ingest: ", folder_.Catalogue(),
                     " ist in Gebrauch: ein anderes traximg ingest füllt diesen Ordner.\n");
    }
    FolderFailure(e, folder_.Catalogue());
  }
}

// What an earlier run left: catalogue lines a kill kept from being written
// are added from their sidecars, an image that a kill left before its map
// holds nothing and goes, and a disk without its sidecar is continued.
void Box::TidyUp() {
  RemoveLeftovers();
  const std::vector<BoxFolder::DiskFiles> disks = folder_.Scan();
  bool appended = false;
  uint32_t last = 0;
  for (uint32_t n = 1; n <= disks.size(); ++n) {
    BoxFolder::DiskFiles d = disks[n - 1];
    if (d.sidecar) {
      last = n;
      if (catalogue_.Lists(folder_.Stem(n))) continue;
      std::string text;
      if (const uint16_t e = ReadWholeFile(platform_.files, folder_.Sidecar(n), text)) {
        FolderFailure(e, folder_.Sidecar(n));
      }
      const std::optional<Value> sidecar = json::Parse(text);
      if (!sidecar) FolderFailure(static_cast<uint16_t>(kErrInvalidImage), folder_.Sidecar(n));
      if (const uint16_t e = catalogue_.Append(sidecar->Line())) {
        FolderFailure(e, folder_.Catalogue());
      }
      appended = true;
      continue;
    }
    if (d.image && !d.map) {
      uint16_t error = 0;
      if (FileSize(platform_.files, folder_.Image(n), error) == 0) {
        if (const uint16_t e = platform_.files.Delete(folder_.Image(n))) {
          FolderFailure(e, folder_.Image(n));
        }
        d.image = false;
      }
    }
    if (d.image || d.map) {
      if (!interrupted_) interrupted_ = n;
      last = n;
    }
  }
  next_ = last + 1;
  if (appended || options_.bagit) {
    if (catalogue_.dropped_torn_line() || appended) {
      console_.WriteText("Katalog ergänzt aus den Begleitdateien.\n");
    }
    if (options_.bagit) UpdateBag();
  }
}

// What a kill leaves beside a file it was replacing: a sidecar's or the
// bag's new text not yet renamed into place, a rescue's new map. Each is a
// copy of what is in place or is written again, never the only copy of
// anything; in a bag it would be a payload or tag file no manifest lists.
void Box::RemoveLeftovers() {
  const std::string stem = options_.prefix + "-";
  const auto leftover = [&](const std::string& name) {
    if (name.starts_with(stem)) {
      return name.ends_with(".new") || name.find(".img.map.new.") != std::string::npos;
    }
    for (const char* own : {BoxFolder::kCatalogueName, kBagDeclaration, "bag-info.txt",
                            "manifest-sha256.txt", "tagmanifest-sha256.txt"}) {
      if (name == std::string(own) + ".new") return true;
    }
    return false;
  };
  std::vector<std::string> folders = {folder_.top()};
  if (folder_.Payload() != folder_.top()) folders.push_back(folder_.Payload());
  for (const std::string& folder : folders) {
    if (!platform_.files.GetAttributes(folder).exists) continue;
    std::vector<std::string> names;
    if (const uint16_t e = platform_.files.ListFolder(folder, names)) FolderFailure(e, folder);
    for (const std::string& name : names) {
      if (!leftover(name)) continue;
      if (const uint16_t e = platform_.files.Delete(folder + "/" + name)) {
        FolderFailure(e, folder + "/" + name);
      }
    }
  }
}

// The question before each disk. False when the box is to end. The drive
// is let go first: a USB drive whose device is held open keeps its medium
// locked in, and the operator must be able to change the disk.
bool Box::Prompt(uint32_t number, bool continuing) {
  platform_.drives.Release(options_.drive);
  char head[160];
  const bool terminal = console_.InputIsTerminal();
  if (continuing) {
    std::snprintf(head, sizeof head, "Diskette %04u wurde nicht fertig gelesen", number);
    if (!terminal) {
      console_.WriteText(std::string(head) + ": sie wird fortgesetzt.\n");
      return true;
    }
    console_.WriteText(std::string(head) +
                       ". Bitte wieder einlegen; ENTER setzt fort, q beendet den Kasten: ");
  } else if (terminal) {
    std::snprintf(head, sizeof head,
                  "Diskette %04u einlegen; ENTER liest sie, q beendet den Kasten: ", number);
    console_.WriteText(head);
  }
  const std::optional<std::string> line = console_.ReadInputLine();
  if (!line || *line == "q" || *line == "Q") {
    if (terminal) console_.WriteText("\n");
    return false;
  }
  if (!continuing && !terminal) {
    std::snprintf(head, sizeof head, "Diskette %04u\n", number);
    console_.WriteText(head);
  }
  return true;
}

// A disk just put in: the device is let go, so the next transfer opens it
// afresh (a disk-change line seen, a new medium's size), and the drive is
// looked at until it holds a disk. A drive that is not there at all is left
// to the rescue to refuse.
void Box::WaitForDisk() {
  bool said = false;
  for (;;) {
    platform_.drives.Release(options_.drive);
    if (platform_.drives.Probe(options_.drive, false) != DriveState::kNoDisk) return;
    if (!said) {
      console_.WriteText("Warte auf eine Diskette in Laufwerk " + DriveLetterName(options_.drive) +
                         " ...\n");
      said = true;
    }
    platform_.clock.Pause(kDiskPollMs);
  }
}

std::optional<std::vector<uint8_t>> Box::DriveSector0() {
  std::vector<uint8_t> buffer(size_t{kTrackBufferBytes});
  if (BiosReadSectors(platform_.drives, buffer.data(), options_.drive, 0, 0, 1, 1, 1,
                      static_cast<int>(options_.retries)) != 0) {
    return std::nullopt;
  }
  buffer.resize(kSectorBytes);
  return buffer;
}

std::optional<std::vector<uint8_t>> Box::ImageSector0(uint32_t number) {
  const std::optional<SectorMap> map = ReadSectorMap(platform_.files, folder_.Map(number));
  if (!map || map->sectors.empty() || map->sectors[0] != kMapFinished) return std::nullopt;
  const FileSystem::OpenResult image = platform_.files.Open(folder_.Image(number), kOpenRead);
  if (image.handle < 0) return std::nullopt;
  std::vector<uint8_t> sector(kSectorBytes);
  const FileSystem::IoResult read = platform_.files.Read(image.handle, sector.data(), kSectorBytes);
  platform_.files.Close(image.handle);
  if (read.dos_error != 0 || read.count != kSectorBytes) return std::nullopt;
  return sector;
}

// Only the disk the image was begun from may go on into it: the first
// sector the image holds (sector 0, unless --size let the rescue begin
// without it) must read the same from the drive. An image that holds no
// sector yet has nothing to mix up.
bool Box::SameDiskAsImage(uint32_t number) {
  const std::optional<SectorMap> map = ReadSectorMap(platform_.files, folder_.Map(number));
  // The rescue refuses such a map itself, writing nothing.
  if (!map) return true;
  const auto first = std::find(map->sectors.begin(), map->sectors.end(), kMapFinished);
  if (first == map->sectors.end()) return true;
  const auto s = static_cast<uint32_t>(first - map->sectors.begin());
  Geometry geometry{1, 1, 1};  // sector 0 lies at the same place on every disk
  if (s > 0) {
    if (options_.size_format == nullptr) return false;
    geometry = options_.size_format->geometry;
  }
  std::vector<uint8_t> in_image(kSectorBytes);
  const FileSystem::OpenResult image = platform_.files.Open(folder_.Image(number), kOpenRead);
  if (image.handle < 0) return false;
  platform_.files.Seek(image.handle, int64_t{s} * kSectorBytes, SeekFrom::kStart);
  const FileSystem::IoResult read =
      platform_.files.Read(image.handle, in_image.data(), kSectorBytes);
  platform_.files.Close(image.handle);
  if (read.dos_error != 0 || read.count != kSectorBytes) return false;
  const uint8_t sectors = geometry.sectors_per_track;
  const TrackSidePlace place = geometry.PlaceOf(static_cast<uint16_t>(s / sectors));
  std::vector<uint8_t> on_drive(size_t{kTrackBufferBytes});
  if (BiosReadSectors(platform_.drives, on_drive.data(), options_.drive, place.head, place.cylinder,
                      static_cast<uint8_t>(s % sectors + 1), 1, sectors,
                      static_cast<int>(options_.retries)) != 0) {
    return false;
  }
  return std::memcmp(on_drive.data(), in_image.data(), kSectorBytes) == 0;
}

bool Box::ContinueInterrupted(uint32_t number) {
  for (;;) {
    if (!Prompt(number, true)) return false;
    WaitForDisk();
    if (SameDiskAsImage(number)) return true;
    char text[200];
    std::snprintf(text, sizeof text,
                  "Im Laufwerk %s liegt nicht Diskette %04u: sie liest sich anders als ihr "
                  "Abzug. Nichts wurde geschrieben.\n",
                  DriveLetterName(options_.drive).c_str(), number);
    errors_.WriteErrorText(text);
    if (!console_.InputIsTerminal()) {
      Failed(kExitWrongDisk);
      End();
    }
  }
}

// The next disk, once it is in: a disk that looks like the one before
// (sector 0 alike) is said first. False to skip it.
bool Box::TakeDisk(uint32_t number) {
  WaitForDisk();
  if (number < 2) return true;
  const std::optional<std::vector<uint8_t>> before = ImageSector0(number - 1);
  if (!before || DriveSector0() != before) return true;
  char text[200];
  std::snprintf(text, sizeof text,
                "Sektor 0 dieser Diskette gleicht dem der Diskette %04u: wurde sie gewechselt?",
                number - 1);
  if (!console_.InputIsTerminal()) {
    console_.WriteText(std::string(text) + " Sie wird trotzdem gelesen.\n");
    return true;
  }
  console_.WriteText(std::string(text) + " ENTER liest sie trotzdem, s überspringt sie: ");
  const std::optional<std::string> line = console_.ReadInputLine();
  return !(line && (*line == "s" || *line == "S"));
}

std::optional<RescueResult> Box::ReadRescue(uint32_t number) {
  RescueResult r;
  const std::optional<SectorMap> map = ReadSectorMap(platform_.files, folder_.Map(number));
  if (!map || map->current_status != kMapFinished) return std::nullopt;
  r.map = *map;
  // The rescue's geometry, found as it found it.
  if (options_.size_format != nullptr) {
    r.geometry = options_.size_format->geometry;
  } else {
    const std::optional<std::vector<uint8_t>> boot = ImageSector0(number);
    if (!boot) return std::nullopt;
    const Bpb bpb = ReadBpb(boot->data());
    if (bpb.sectors_per_track == 0 || bpb.heads == 0) return std::nullopt;
    r.geometry = GeometryOfBpb(bpb);
  }
  if (r.Total() != r.map.sectors.size()) return std::nullopt;
  return r;
}

// Every sector once more, compared with the image. A sector is unstable
// when the two reads disagree: other bytes, or read once and not the other
// time. The image keeps what the rescue read.
std::vector<uint32_t> Box::SecondRead(uint32_t number, const RescueResult& r) {
  std::string image;
  if (const uint16_t e = ReadWholeFile(platform_.files, folder_.Image(number), image)) {
    FolderFailure(e, folder_.Image(number));
  }
  std::vector<uint32_t> unstable;
  const Geometry& g = r.geometry;
  std::vector<uint8_t> side(g.TrackSideBytes());
  const auto differs = [&](uint32_t s, const uint8_t* now) {
    const bool had = r.map.sectors[s] == kMapFinished;
    return !had || size_t{s + 1} * kSectorBytes > image.size() ||
           std::memcmp(image.data() + size_t{s} * kSectorBytes, now, kSectorBytes) != 0;
  };
  console_.WriteText("Zweites Lesen ...\n");
  const uint8_t sectors = g.sectors_per_track;
  for (uint16_t t = 0; t < g.track_sides; ++t) {
    const TrackSidePlace place = g.PlaceOf(t);
    const uint32_t base = uint32_t{t} * sectors;
    if (BiosReadSectors(platform_.drives, side.data(), options_.drive, place.head, place.cylinder,
                        1, sectors, sectors, 1) == 0) {
      for (uint32_t i = 0; i < sectors; ++i) {
        if (differs(base + i, side.data() + size_t{i} * kSectorBytes)) unstable.push_back(base + i);
      }
      continue;
    }
    for (uint32_t i = 0; i < sectors; ++i) {
      const bool read_now = BiosReadSectors(platform_.drives, side.data(), options_.drive,
                                            place.head, place.cylinder, static_cast<uint8_t>(i + 1),
                                            1, sectors, static_cast<int>(options_.retries)) == 0;
      const bool had = r.map.sectors[base + i] == kMapFinished;
      if (read_now ? differs(base + i, side.data()) : had) unstable.push_back(base + i);
    }
  }
  return unstable;
}

Value Box::DriveJson() {
  const std::optional<DriveDescription> d = platform_.drives.Describe(options_.drive);
  Value drive = Value::Object({{"letter", DriveLetterName(options_.drive)}});
  drive.Set("path", d ? Value(d->path) : Value());
  drive.Set("kind", d ? Value(d->kind) : Value());
  drive.Set("vendor", d ? OptionalString(d->vendor) : Value());
  drive.Set("model", d ? OptionalString(d->model) : Value());
  drive.Set("serial", d ? OptionalString(d->serial) : Value());
  return drive;
}

// One disk: its rescue into the folder, then its record. A disk the rescue
// read nothing from is recorded as failed; a folder failure ends the box.
void Box::ImageDisk(uint32_t number) {
  const int64_t started = platform_.clock.UtcSeconds();
  Value sidecar = SidecarHead(started);
  RecordingConsole recording(console_);
  const uint16_t exit_value = RunRescue(number, recording);
  const int64_t finished = platform_.clock.UtcSeconds();

  const bool image_made = platform_.files.GetAttributes(folder_.Image(number)).exists;
  std::optional<RescueResult> rescue;
  if (image_made) rescue = ReadRescue(number);
  if (!rescue) {
    // Nothing was read into the folder: the disk failed (its boot sector,
    // the drive), and the box goes on. Anything else is the folder's
    // failure, reported by the rescue: the box ends, and a run again
    // continues the disk.
    if (image_made || exit_value != kExitSectorsUnreadable) {
      Failed(exit_value);
      End();
    }
    Failed(exit_value);
    FinishUnreadDisk(number, std::move(sidecar), finished, exit_value, recording);
    return;
  }

  std::optional<std::vector<uint32_t>> unstable;
  if (options_.second_read) unstable = SecondRead(number, *rescue);
  const int64_t done = platform_.clock.UtcSeconds();
  FinishReadDisk(number, std::move(sidecar), *rescue, unstable, finished - started, done);
}

Value Box::SidecarHead(int64_t started) {
  return Value::Object({{"tool", Value::Object({{"name", "traximg"}, {"version", kTraxVersion}})},
                        {"command_line", CommandLine()},
                        {"started", UtcTimestamp(started)},
                        {"finished", nullptr},
                        {"drive", DriveJson()}});
}

// The rescue command itself, as the user would run it on this disk. Its
// exit value, 0 when it ended by returning.
uint16_t Box::RunRescue(uint32_t number, RecordingConsole& recording) {
  std::vector<std::string> words = {"--retries", std::to_string(options_.retries)};
  if (!options_.size.empty()) words.insert(words.end(), {"--size", options_.size});
  words.insert(words.end(), {options_.drive_word, folder_.Image(number)});
  Platform rescue_platform{platform_.files, recording, platform_.clock, platform_.heap,
                           platform_.drives};
  uint16_t exit_value = 0;
  try {
    ImageRescue(rescue_platform, words);
  } catch (const ProgramEnd& end) {
    exit_value = end.exit_value;
  }
  return exit_value;
}

void Box::FinishUnreadDisk(uint32_t number, Value sidecar, int64_t finished, uint16_t exit_value,
                           const RecordingConsole& recording) {
  Value disk = Value::Object({{"number", number},
                              {"name", folder_.Stem(number)},
                              {"geometry", nullptr},
                              {"bytes", nullptr},
                              {"crc32", nullptr},
                              {"md5", nullptr},
                              {"sha1", nullptr},
                              {"sha256", nullptr}});
  sidecar.Set("finished", UtcTimestamp(finished));
  sidecar.Set("disk", disk).Set("boot_sector", nullptr).Set("files", Value::Array());
  sidecar.Set("rescue", nullptr);
  sidecar.Set("second_read", nullptr).Set("damage", nullptr).Set("duplicate_of", nullptr);
  sidecar.Set("note", options_.note ? Value(*options_.note) : Value());
  sidecar.Set("error", Value::Object({{"code", exit_value},
                                      {"status", ExitStatus(exit_value)},
                                      {"message", recording.FirstLine()}}));
  Finish(number, std::move(sidecar));
  char line[256];
  std::snprintf(line, sizeof line, "Diskette %04u: nicht gelesen (%s)\n", number,
                recording.FirstLine().c_str());
  console_.WriteText(line);
}

void Box::FinishReadDisk(uint32_t number, Value sidecar, const RescueResult& rescue,
                         const std::optional<std::vector<uint32_t>>& unstable, int64_t seconds,
                         int64_t done) {
  // The checksums over the image file as the rescue left it.
  std::string image;
  if (const uint16_t e = ReadWholeFile(platform_.files, folder_.Image(number), image)) {
    FolderFailure(e, folder_.Image(number));
  }
  ContentHasher hasher;
  hasher.Update(reinterpret_cast<const uint8_t*>(image.data()), image.size());
  const ContentChecksums sums = hasher.Finish();

  const Value disk = DiskJson(number, rescue.geometry, sums);
  std::string label;
  const Value boot_sector = BootSectorJson(number, rescue, label);
  Value unread = Value::Array();
  std::vector<bool> read(rescue.Total());
  for (uint32_t s = 0; s < rescue.Total(); ++s) {
    read[s] = rescue.map.sectors[s] == kMapFinished;
    if (!read[s]) unread.Append(s);
  }
  const Value files = FilesJson(image, read);
  // What the unread sectors hit, as `damage` reports it; null for a disk
  // without a FAT file system.
  const std::span<const uint8_t> bytes{reinterpret_cast<const uint8_t*>(image.data()),
                                       image.size()};
  const UnreadSectors unread_sectors = UnreadSectors::FromMapStates(
      rescue.map.sectors, static_cast<uint32_t>(image.size() / kSectorBytes));
  const DamageReport damage = AnalyseDamage(bytes, unread_sectors);
  const std::string map_path = folder_.Map(number);
  Value damage_json;
  if (damage.layout) {
    damage_json = DamageReportJson(folder_.Image(number), &map_path, unread_sectors, damage);
  }
  const uint32_t unread_count = static_cast<uint32_t>(unread.Size());
  Value rescue_json = Value::Object({{"retries", options_.retries},
                                     {"sectors_read", rescue.Count(kMapFinished)},
                                     {"sectors_unread", unread_count},
                                     {"unread", unread},
                                     {"seconds", seconds}});
  const std::optional<uint32_t> duplicate = catalogue_.FirstWith(sums.sha256);

  sidecar.Set("finished", UtcTimestamp(done));
  sidecar.Set("disk", disk).Set("boot_sector", boot_sector).Set("files", files);
  sidecar.Set("rescue", rescue_json).Set("second_read", SecondReadJson(unstable));
  sidecar.Set("damage", damage_json);
  sidecar.Set("duplicate_of", duplicate && *duplicate < number ? Value(*duplicate) : Value());
  sidecar.Set("note", options_.note ? Value(*options_.note) : Value());
  Finish(number, std::move(sidecar));

  if (unread_count > 0) any_unread_ = true;
  WriteSummary(number, label, unread_count, unstable, damage, sums.sha256,
               duplicate && *duplicate < number ? duplicate : std::nullopt);
}

Value Box::DiskJson(uint32_t number, const Geometry& g, const ContentChecksums& sums) {
  Value geometry = Value::Object({{"bytes_per_sector", kSectorBytes},
                                  {"sectors_per_track", g.sectors_per_track},
                                  {"heads", g.heads},
                                  {"cylinders", g.Cylinders()},
                                  {"total_sectors", g.TotalSectors()},
                                  {"track_sides", g.track_sides}});
  return Value::Object({{"number", number},
                        {"name", folder_.Stem(number)},
                        {"geometry", geometry},
                        {"bytes", sums.bytes},
                        {"crc32", sums.crc32},
                        {"md5", sums.md5},
                        {"sha1", sums.sha1},
                        {"sha256", sums.sha256}});
}

// The boot sector as `report` shows it, null when the rescue did not read
// it; its volume label into `label`.
Value Box::BootSectorJson(uint32_t number, const RescueResult& rescue, std::string& label) {
  Value boot_sector;
  if (rescue.map.sectors[0] == kMapFinished) {
    ImageReport report;
    if (GatherImageReport(platform_, folder_.Image(number), report) == 0) {
      boot_sector = ImageReportJson(report)["boot_sector"];
      label = boot_sector["volume_label"].String().value_or("");
      // The disk's bytes reach the terminal: no control sequences.
      std::replace_if(
          label.begin(), label.end(),
          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    }
  }
  return boot_sector;
}

// The last line for a disk read: what it is called, what was lost, and the
// disk it repeats (`duplicate`, an earlier one).
void Box::WriteSummary(uint32_t number, const std::string& label, uint32_t unread_count,
                       const std::optional<std::vector<uint32_t>>& unstable,
                       const DamageReport& damage, const std::string& sha256,
                       std::optional<uint32_t> duplicate) {
  std::string line = "Diskette ";
  char text[96];
  std::snprintf(text, sizeof text, "%04u", number);
  line += text;
  line += label.empty() ? ", ohne Namen" : " \"" + label + "\"";
  std::snprintf(text, sizeof text, ": %u %s unlesbar", unread_count,
                unread_count == 1 ? "Sektor" : "Sektoren");
  line += text;
  if (unstable) {
    std::snprintf(text, sizeof text, ", %zu instabil", unstable->size());
    line += text;
  }
  if (damage.layout) {
    std::snprintf(text, sizeof text, ", %zu %s beschädigt", damage.files.size(),
                  damage.files.size() == 1 ? "Datei" : "Dateien");
    line += text;
  }
  line += ", SHA-256 " + sha256.substr(0, 12);
  if (duplicate) {
    std::snprintf(text, sizeof text, ", gleich Diskette %04u", *duplicate);
    line += text;
  }
  console_.WriteText(line + "\n");
}

// The sidecar, then the catalogue line, then the bag: each put in place
// whole, so a kill between two leaves what the next run completes.
void Box::Finish(uint32_t number, Value sidecar) {
  const std::string line = sidecar.Line();
  if (const uint16_t e = ReplaceWholeFile(platform_.files, folder_.Sidecar(number), line + "\n")) {
    FolderFailure(e, folder_.Sidecar(number));
  }
  if (const uint16_t e = catalogue_.Append(line)) FolderFailure(e, folder_.Catalogue());
  if (options_.bagit) UpdateBag();
  ++imaged_;
}

void Box::UpdateBag() {
  std::vector<std::string> payload;
  const std::vector<BoxFolder::DiskFiles> disks = folder_.Scan();
  for (uint32_t n = 1; n <= disks.size(); ++n) {
    if (!disks[n - 1].sidecar) continue;  // a disk not yet finished
    for (const std::string& path : folder_.PayloadOf(n)) payload.push_back(path);
  }
  BagInfo info;
  info.bagging_date = UtcDate(platform_.clock.UtcSeconds());
  info.software_agent = std::string("traximg ") + kTraxVersion;
  info.description = options_.note;
  std::string failed;
  if (const uint16_t e = trax::UpdateBag(platform_.files, folder_.top(), payload,
                                         {BoxFolder::kCatalogueName}, info, failed)) {
    FolderFailure(e, failed);
  }
}

void Box::End() {
  char text[160];
  std::snprintf(text, sizeof text, "%u Disketten in diesem Lauf; der Ordner ist ", imaged_);
  console_.WriteText(text);
  console_.WriteName(options_.folder);
  console_.WriteText("\n");
  EndProgram(first_failure_ != 0 ? first_failure_ : any_unread_ ? kExitSectorsUnreadable : 0);
}

void Box::Run() {
  OpenFolder();
  TidyUp();
  if (interrupted_) {
    const uint32_t number = *interrupted_;
    if (!ContinueInterrupted(number)) End();
    ImageDisk(number);
    next_ = std::max(next_, number + 1);
  }
  for (;;) {
    const uint32_t number = next_;
    if (!Prompt(number, false)) End();
    if (!TakeDisk(number)) continue;
    ImageDisk(number);
    ++next_;
  }
}

}  // namespace

void ImageIngest(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  enum : int { kPrefix = 1000, kRetries, kSize, kSecondRead, kNote, kBagit };
  constexpr CommandOption kOptions[] = {
      {kPrefix, 0, "prefix", true},    {kRetries, 0, "retries", true}, {kSize, 0, "size", true},
      {kSecondRead, 0, "second-read"}, {kNote, 0, "note", true},       {kBagit, 0, "bagit"}};
  const ParsedWords parsed = ParseWords(console, words, kOptions);
  Options o;
  std::optional<std::string> prefix;
  for (const ParsedOption& option : parsed.options) {
    switch (option.id) {
      case kPrefix:
        prefix = option.value;
        break;
      case kRetries:
        if (!ParseRetries(option.value, o.retries)) {
          WrongCommandLine(console,
                           "ingest: --retries " + option.value + " ist keine Zahl von 1 bis 1000");
        }
        break;
      case kSize: {
        uint16_t kb = 0;
        if (ParseSizeKB(option.value, kb)) o.size_format = FindFormatOfSize(kb);
        if (o.size_format == nullptr) {
          WrongCommandLine(console,
                           "ingest: --size " + option.value + " ist keine Größe der Tabelle");
        }
        o.size = option.value;
        break;
      }
      case kSecondRead:
        o.second_read = true;
        break;
      case kNote:
        o.note = option.value;
        break;
      case kBagit:
        o.bagit = true;
        break;
      default:
        break;
    }
  }
  if (parsed.operands.size() != 2) WrongCommandLine(console, "ingest: erwartet LAUFWERK ORDNER");
  if (!ParseDriveLetter(parsed.operands[0], o.drive)) {
    WrongCommandLine(console, "ingest: " + parsed.operands[0] + " ist kein Laufwerk (A: bis Z:)");
  }
  o.drive_word = DriveLetterName(o.drive);
  o.folder = platform.files.FullPath(parsed.operands[1]);
  while (o.folder.size() > 1 && o.folder.back() == '/') o.folder.pop_back();
  if (!prefix) prefix = o.folder.substr(o.folder.rfind('/') + 1);
  if (prefix->find('/') != std::string::npos) {
    WrongCommandLine(console, "ingest: --prefix " + *prefix + " enthält einen /");
  }
  if (prefix->empty() || *prefix == "." || *prefix == "..") {
    WrongCommandLine(console, "ingest: kein Präfix für die Namen der Abzüge (--prefix NAME)");
  }
  o.prefix = *prefix;
  o.command_line = {"traximg", "ingest"};
  o.command_line.insert(o.command_line.end(), words.begin(), words.end());
  {
    // The drive for the whole box, as for every command that reads a disk.
    StandardErrorConsole errors(console);
    ClaimDrive(platform, errors, o.drive, o.drive_word, false);
  }
  Box box(platform, std::move(o));
  box.Run();
}

}  // namespace trax
