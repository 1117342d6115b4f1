#include "app/traximg/convert_imd.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "app/image_note.h"
#include "app/traximg/command_line.h"
#include "app/traximg/create.h"
#include "app/traximg/report.h"
#include "app/traximg/whole_file.h"
#include "geometry/disk_formats.h"
#include "geometry/geometry.h"
#include "image/bpb.h"
#include "image/creation.h"
#include "image/disk_image.h"
#include "image/imd_format.h"
#include "image/rescue_map.h"
#include "image/unread_marker.h"
#include "image/unread_sectors.h"
#include "messages/codes.h"
#include "util/program_end.h"
#include "util/version.h"

namespace trax {

namespace {

constexpr uint32_t kMaxMapBytes = 1 << 20;  // far more than any floppy's map

// A line of its own on standard error, then the end with `status`; nothing
// has been made at that point.
[[noreturn]] void Refuse(Console& console, const std::string& text, uint16_t status) {
  WriteErrorLine(console, "traximg: convert: " + text + "\n");
  EndProgram(status);
}

// The map's text, or the program ends with the report for the map.
std::string ReadMapText(Platform& platform, const std::string& name) {
  const std::string path = platform.files.FullPath(name);
  uint16_t error = 0;
  const int64_t size = FileSize(platform.files, name, error);
  if (error != 0) EndWithFailure(platform.console, static_cast<int16_t>(error), path);
  if (size > kMaxMapBytes) {
    Refuse(platform.console, name + " ist zu groß für die Karte einer Diskette",
           kWrongCommandLineExitValue);
  }
  std::string text;
  error = ReadWholeFile(platform.files, name, text);
  if (error != 0) EndWithFailure(platform.console, static_cast<int16_t>(error), path);
  return text;
}

// The standard format of a size in kilobytes.
std::optional<Geometry> ShapeOfSize(uint16_t size_kb) {
  const DiskFormat* format = FindFormatOfSize(size_kb);
  if (format == nullptr) return std::nullopt;
  return format->geometry;
}

// Where the sectors come from: through the container (compressed and IMD
// images: decoded, with an IMD's record kinds), or straight from the file
// of a raw image, which may lack its boot sector or its end.
class SectorSource {
 public:
  SectorSource(Platform& platform, const std::string& name)
      : platform_(platform),
        image_(platform.files, platform.heap, platform.clock),
        raw_(platform.files) {
    image_.AcceptDifferingFats = true;
    uint16_t size_kb = 1440;  // used by the container only when it creates
    image_.Init(name, kOpenRead, size_kb);
  }
  ~SectorSource() {
    image_.Done();
    raw_.Done();
  }
  SectorSource(const SectorSource&) = delete;
  SectorSource& operator=(const SectorSource&) = delete;

  DiskImageDir& image() { return image_; }
  bool through_container() const { return through_container_; }

  // Reads raw through the file alone, from `offset`; the program ends when
  // it cannot be opened.
  void UseRawFile(const std::string& name, int32_t offset, const std::string& path) {
    raw_.Init(name, kOpenRead);
    if (raw_.Status != 0) EndWithFailure(platform_.console, raw_.ErrorInfo, path);
    if (const uint16_t locked = platform_.files.Lock(raw_.Handle, LockKind::kShared); locked != 0) {
      EndWithFailure(platform_.console, static_cast<int16_t>(locked), path);
    }
    offset_ = offset;
    raw_size_ = raw_.GetSize();
    if (raw_.Status != 0) EndWithFailure(platform_.console, raw_.ErrorInfo, path);
  }
  void UseContainer() { through_container_ = true; }

  // Track side n into `data`; `present[s]` false for each sector the file
  // does not hold (a raw file ends before it).
  bool ReadSide(const Geometry& shape, uint16_t n, uint8_t* data, bool* present) {
    const size_t bytes = size_t{shape.sectors_per_track} * kSectorBytes;
    if (through_container_) {
      image_.ReadTrack(static_cast<int16_t>(n), data);
      std::fill(present, present + shape.sectors_per_track, true);
      return image_.Status == 0;
    }
    std::memset(data, 0, bytes);
    const int64_t start = offset_ + int64_t{n} * static_cast<int64_t>(bytes);
    const int64_t available =
        std::clamp<int64_t>(raw_size_ - start, 0, static_cast<int64_t>(bytes));
    if (available > 0) {
      raw_.Seek(static_cast<int32_t>(start));
      raw_.Read(data, static_cast<uint16_t>(available));
    }
    for (uint16_t s = 0; s < shape.sectors_per_track; ++s) {
      present[s] = int64_t{s + 1} * kSectorBytes <= available;
    }
    return raw_.Status == 0;
  }
  int16_t ReadFailure() const { return through_container_ ? image_.ErrorInfo : raw_.ErrorInfo; }
  int handle() const { return through_container_ ? image_.Handle : raw_.Handle; }

 private:
  Platform& platform_;
  DiskImageDir image_;
  FileStream raw_;
  bool through_container_ = false;
  int32_t offset_ = 0;
  int64_t raw_size_ = 0;
};

}  // namespace

void ConvertToImd(Platform& platform, const ImdConversion& c) {
  Console& console = platform.console;
  const std::string path = platform.files.FullPath(c.image);
  const std::string out_path = platform.files.FullPath(c.out);

  // Every argument is checked before anything is read or made.
  std::optional<Geometry> size_shape;
  if (!c.size.empty()) {
    uint16_t size_kb = 0;
    if (!ParseSizeKB(c.size, size_kb) || !(size_shape = ShapeOfSize(size_kb))) {
      WrongCommandLine(console, "convert: --size " + c.size + " ist keine Größe der Tabelle");
    }
  }
  std::string map_name = c.map;
  if (map_name.empty() && platform.files.GetAttributes(c.image + ".map").exists) {
    map_name = c.image + ".map";  // left beside the image by its rescue
  }
  if (!map_name.empty() && platform.files.FullPath(map_name) == path) {
    WrongCommandLine(console, "convert: --map nennt den Abzug selbst");
  }
  std::optional<Mapfile> map;
  if (!map_name.empty()) {
    map = ParseMapfile(ReadMapText(platform, map_name));
    if (!map) {
      Refuse(console, map_name + " ist keine Karte einer Rettung", kWrongCommandLineExitValue);
    }
  }
  const uint64_t map_sectors = map ? map->End() / kSectorBytes : 0;

  SectorSource source(platform, c.image);
  DiskImageDir& image = source.image();
  std::optional<Geometry> shape;
  if (image.Status == 0) {
    const Bpb b = ReadBpb(image.BootSector);
    shape = GeometryOfBpb(b);
    if (size_shape && *size_shape != *shape) {
      Refuse(console,
             "--size " + c.size + " passt nicht zur Geometrie des Bootsektors von " + c.image,
             kWrongCommandLineExitValue);
    }
    if (image.ImageKind == kKindImd || image.ImageKind == kKindCompressed) {
      source.UseContainer();
    } else {
      source.UseRawFile(c.image, image.DataOffset, path);
    }
  } else if (image.ErrorInfo == kErrInvalidImage && image.ImageKind != kKindImd) {
    // No boot sector to go by: a rescue that could not read it leaves a raw
    // image whose geometry the user or the map must give.
    if (size_shape) {
      shape = size_shape;
    } else if (map && map->End() % 1024 == 0 && map_sectors / 2 <= 65535) {
      shape = ShapeOfSize(static_cast<uint16_t>(map_sectors / 2));
    }
    if (!shape) {
      ReportFailure(console, image.ErrorInfo, path);
      Refuse(console,
             "kein lesbarer Bootsektor in " + c.image +
                 "; --size KB oder --map KARTE gibt die Geometrie",
             static_cast<uint16_t>(kErrInvalidImage));
    }
    source.UseRawFile(c.image, 0, path);
  } else {
    EndWithImageFailure(console, image, path);
  }
  if (map && map->End() != uint64_t{shape->TotalSectors()} * kSectorBytes) {
    Refuse(console,
           "die Karte " + map_name + " beschreibt " + std::to_string(map_sectors) +
               " Sektoren, die Diskette hat " + std::to_string(shape->TotalSectors()),
           kWrongCommandLineExitValue);
  }
  // With a map, it alone says what was read; without one, a sector holding
  // the marker of its own place was not.
  const bool by_map = map.has_value();
  const UnreadSectors unread_by_map =
      UnreadSectors::FromMap(by_map ? *map : Mapfile{}, by_map ? shape->TotalSectors() : 0);
  const std::optional<uint8_t> mode = ImdModeFor(shape->sectors_per_track);
  if (!mode) {
    Refuse(console,
           "IMD beschreibt keine Diskette mit " + std::to_string(shape->sectors_per_track) +
               " Sektoren pro Spur" +
               (shape->sectors_per_track == 36 ? " (2,88 MB, 1 Mbit/s)" : "") +
               "; nichts geschrieben",
           kWrongCommandLineExitValue);
  }

  // The header's moment is the source's, so one image always gives one file.
  const int64_t modified = platform.files.ModifiedSeconds(source.handle()).value_or(0);
  std::string comment = std::string("traximg ") + kTraxVersion;
  if (!c.comment.empty()) comment += "\r\n" + c.comment;

  const FileSystem::Attributes attributes = platform.files.GetAttributes(c.out);
  if (attributes.exists && !attributes.is_directory) FileExistsAlready(console, out_path);
  FileStream out(platform.files);
  out.Init(c.out, kOpenCreateNew);
  if (out.Handle == -1) {
    if (out.ErrorInfo == static_cast<int16_t>(kDosFileExists)) {
      if (!platform.files.GetAttributes(c.out).is_directory) FileExistsAlready(console, out_path);
      EndWithFailure(console, static_cast<int16_t>(kDosAccessDenied), out_path);
    }
    EndWithFailure(console, out.ErrorInfo, out_path);
  }
  auto incomplete = [&](int16_t code, const std::string& name) {
    out.Done();
    WriteErrorLine(console, "Der Diskettenabzug ", out_path,
                   " ist unvollständig; die Datei bleibt so erhalten.\n");
    EndWithFailure(console, code, name);
  };

  const std::string header = ImdHeaderFor(modified, comment);
  std::vector<uint8_t> record(header.begin(), header.end());
  std::vector<uint8_t> data(size_t{shape->sectors_per_track} * kSectorBytes);
  std::vector<uint8_t> kinds(shape->sectors_per_track);
  bool present[kImdMaxSectors] = {};
  uint32_t unavailable = 0;
  for (uint16_t n = 0; n < shape->track_sides; ++n) {
    if (!source.ReadSide(*shape, n, data.data(), present)) {
      incomplete(source.ReadFailure() == 0 ? kErrImageReadFailed : source.ReadFailure(), path);
    }
    const TrackSidePlace place = shape->PlaceOf(n);
    for (uint16_t s = 0; s < shape->sectors_per_track; ++s) {
      const uint32_t index = uint32_t{n} * shape->sectors_per_track + s;
      const uint8_t* at = data.data() + size_t{s} * kSectorBytes;
      bool unread = !present[s];
      if (by_map) {
        unread = unread || unread_by_map.Contains(index);
      } else if (image.ImageKind != kKindImd || !source.through_container()) {
        unread = unread ||
                 IsUnreadSectorMarker(at, place.cylinder, place.head, static_cast<uint8_t>(s + 1));
      }
      uint8_t kind = kImdChosen;
      if (image.ImageKind == kKindImd && source.through_container()) {
        unread = unread || image.ImdSectorUnread(index);
        if (!unread) kind = image.ImdSectors.sectors[index].kind;
      }
      kinds[s] = unread ? kImdUnavailable : kind;
      unavailable += unread;
    }
    AppendImdTrack(record, *mode, place.cylinder, place.head,
                   static_cast<uint8_t>(shape->sectors_per_track), data.data(), kinds.data());
    out.Write(record.data(), static_cast<uint16_t>(record.size()));
    if (out.Status != 0) break;
    record.clear();
  }
  // Success means stored: the bytes, then the new name in its folder.
  out.Sync();
  if (out.Status == 0) out.Done();
  if (out.Status != 0) {
    incomplete(out.Status == FileStream::kStatusWriteShort ? kErrImageWriteFailed : out.ErrorInfo,
               out_path);
  }
  if (const uint16_t failure = platform.files.SyncFolderOf(c.out); failure != 0) {
    incomplete(static_cast<int16_t>(failure), out_path);
  }

  console.WriteName(path);
  console.WriteText(": als IMD geschrieben nach ");
  console.WriteName(out_path);
  console.WriteText(", " + std::to_string(shape->track_sides) + " Spurseiten zu je " +
                    std::to_string(shape->sectors_per_track) + " Sektoren, " +
                    std::to_string(unavailable) + (unavailable == 1 ? " Sektor" : " Sektoren") +
                    " nicht verfügbar.\n");
}

}  // namespace trax
