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

// The arguments, checked before anything is read or made: the geometry
// --size gives, and the map with the name it was found by.
struct CheckedArguments {
  std::optional<Geometry> size_shape;
  std::string map_name;
  std::optional<Mapfile> map;

  uint64_t MapSectors() const { return map ? map->End() / kSectorBytes : 0; }
};

CheckedArguments CheckArguments(Platform& platform, const ImdConversion& c,
                                const std::string& path) {
  Console& console = platform.console;
  CheckedArguments args;
  if (!c.size.empty()) {
    uint16_t size_kb = 0;
    if (!ParseSizeKB(c.size, size_kb) || !(args.size_shape = ShapeOfSize(size_kb))) {
      WrongCommandLine(console, "convert: --size " + c.size + " ist keine Größe der Tabelle");
    }
  }
  args.map_name = c.map;
  if (args.map_name.empty() && platform.files.GetAttributes(c.image + ".map").exists) {
    args.map_name = c.image + ".map";  // left beside the image by its rescue
  }
  if (!args.map_name.empty() && platform.files.FullPath(args.map_name) == path) {
    WrongCommandLine(console, "convert: --map nennt den Abzug selbst");
  }
  if (!args.map_name.empty()) {
    args.map = ParseMapfile(ReadMapText(platform, args.map_name));
    if (!args.map) {
      Refuse(console, args.map_name + " ist keine Karte einer Rettung", kWrongCommandLineExitValue);
    }
  }
  return args;
}

// The disk's geometry, and with it the way the source reads: by the boot
// sector, through the container or from the raw file behind it.
Geometry ShapeOfSource(Console& console, const ImdConversion& c, const std::string& path,
                       const CheckedArguments& args, SectorSource& source) {
  DiskImageDir& image = source.image();
  std::optional<Geometry> shape;
  if (image.Status == 0) {
    const Bpb b = ReadBpb(image.BootSector);
    shape = GeometryOfBpb(b);
    if (args.size_shape && *args.size_shape != *shape) {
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
    const uint64_t map_sectors = args.MapSectors();
    if (args.size_shape) {
      shape = args.size_shape;
    } else if (args.map && args.map->End() % 1024 == 0 && map_sectors / 2 <= 65535) {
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
  return *shape;
}

// A map of some other disk says nothing about this one's sectors.
void CheckMapFitsDisk(Console& console, const CheckedArguments& args, const Geometry& shape) {
  if (args.map && args.map->End() != uint64_t{shape.TotalSectors()} * kSectorBytes) {
    Refuse(console,
           "die Karte " + args.map_name + " beschreibt " + std::to_string(args.MapSectors()) +
               " Sektoren, die Diskette hat " + std::to_string(shape.TotalSectors()),
           kWrongCommandLineExitValue);
  }
}

// Which sectors go into OUT as unavailable records. With a map, it alone
// says what was read; without one, a sector holding the marker of its own
// place was not. An IMD read through the container adds its own unread
// records and keeps the kinds of the others.
class SectorKinds {
 public:
  SectorKinds(const std::optional<Mapfile>& map, const Geometry& shape, SectorSource& source)
      : by_map_(map.has_value()),
        unread_by_map_(
            UnreadSectors::FromMap(by_map_ ? *map : Mapfile{}, by_map_ ? shape.TotalSectors() : 0)),
        source_(source) {}

  // Sector s of the track side at `place`, `index` on the whole disk, its
  // bytes at `at`; `present` false when the source does not hold it.
  bool Unread(uint32_t index, TrackSidePlace place, uint16_t s, const uint8_t* at,
              bool present) const {
    bool unread = !present;
    if (by_map_) {
      unread = unread || unread_by_map_.Contains(index);
    } else if (!ImdRecords()) {
      unread = unread ||
               IsUnreadSectorMarker(at, place.cylinder, place.head, static_cast<uint8_t>(s + 1));
    }
    if (ImdRecords()) unread = unread || source_.image().ImdSectorUnread(index);
    return unread;
  }
  // The kind a sector that was read is written as.
  uint8_t KindRead(uint32_t index) const {
    return ImdRecords() ? source_.image().ImdSectors.sectors[index].kind : kImdChosen;
  }

 private:
  bool ImdRecords() const {
    return source_.image().ImageKind == kKindImd && source_.through_container();
  }

  bool by_map_;
  UnreadSectors unread_by_map_;
  SectorSource& source_;
};

// The recording mode of the disk's rate; a disk IMD cannot describe is
// refused before OUT is made.
uint8_t ImdModeOf(Console& console, const Geometry& shape) {
  const std::optional<uint8_t> mode = ImdModeFor(shape.sectors_per_track);
  if (!mode) {
    Refuse(console,
           "IMD beschreibt keine Diskette mit " + std::to_string(shape.sectors_per_track) +
               " Sektoren pro Spur" +
               (shape.sectors_per_track == 36 ? " (2,88 MB, 1 Mbit/s)" : "") +
               "; nichts geschrieben",
           kWrongCommandLineExitValue);
  }
  return *mode;
}

// OUT once created: a failure from then on leaves what was written and
// says so.
struct NewOut {
  Console& console;
  FileStream& file;
  const std::string& path;

  [[noreturn]] void Incomplete(int16_t code, const std::string& name) const {
    file.Done();
    WriteErrorLine(console, "Der Diskettenabzug ", path,
                   " ist unvollständig; die Datei bleibt so erhalten.\n");
    EndWithFailure(console, code, name);
  }
};

// OUT as a new file, never over one that is there.
void CreateOut(Platform& platform, const std::string& out_name, const std::string& out_path,
               FileStream& out) {
  Console& console = platform.console;
  const FileSystem::Attributes attributes = platform.files.GetAttributes(out_name);
  if (attributes.exists && !attributes.is_directory) FileExistsAlready(console, out_path);
  out.Init(out_name, kOpenCreateNew);
  if (out.Handle == -1) {
    if (out.ErrorInfo == static_cast<int16_t>(kDosFileExists)) {
      if (!platform.files.GetAttributes(out_name).is_directory) {
        FileExistsAlready(console, out_path);
      }
      EndWithFailure(console, static_cast<int16_t>(kDosAccessDenied), out_path);
    }
    EndWithFailure(console, out.ErrorInfo, out_path);
  }
}

// The header, then one record per track side, each written as it is made;
// the count of sectors written as unavailable. A failed write stops the
// loop and is left to the store to report.
uint32_t WriteTracks(SectorSource& source, const Geometry& shape, uint8_t mode,
                     const SectorKinds& kinds_of, const std::string& header, const NewOut& out,
                     const std::string& path) {
  std::vector<uint8_t> record(header.begin(), header.end());
  std::vector<uint8_t> data(size_t{shape.sectors_per_track} * kSectorBytes);
  std::vector<uint8_t> kinds(shape.sectors_per_track);
  bool present[kImdMaxSectors] = {};
  uint32_t unavailable = 0;
  for (uint16_t n = 0; n < shape.track_sides; ++n) {
    if (!source.ReadSide(shape, n, data.data(), present)) {
      out.Incomplete(source.ReadFailure() == 0 ? kErrImageReadFailed : source.ReadFailure(), path);
    }
    const TrackSidePlace place = shape.PlaceOf(n);
    for (uint16_t s = 0; s < shape.sectors_per_track; ++s) {
      const uint32_t index = uint32_t{n} * shape.sectors_per_track + s;
      const uint8_t* at = data.data() + size_t{s} * kSectorBytes;
      const bool unread = kinds_of.Unread(index, place, s, at, present[s]);
      kinds[s] = unread ? kImdUnavailable : kinds_of.KindRead(index);
      unavailable += unread;
    }
    AppendImdTrack(record, mode, place.cylinder, place.head,
                   static_cast<uint8_t>(shape.sectors_per_track), data.data(), kinds.data());
    out.file.Write(record.data(), static_cast<uint16_t>(record.size()));
    if (out.file.Status != 0) break;
    record.clear();
  }
  return unavailable;
}

// Success means stored: the bytes, then the new name in its folder.
void StoreOut(Platform& platform, const std::string& out_name, const NewOut& out) {
  out.file.Sync();
  if (out.file.Status == 0) out.file.Done();
  if (out.file.Status != 0) {
    out.Incomplete(out.file.Status == FileStream::kStatusWriteShort ? kErrImageWriteFailed
                                                                    : out.file.ErrorInfo,
                   out.path);
  }
  if (const uint16_t failure = platform.files.SyncFolderOf(out_name); failure != 0) {
    out.Incomplete(static_cast<int16_t>(failure), out.path);
  }
}

void ReportWritten(Console& console, const std::string& path, const std::string& out_path,
                   const Geometry& shape, uint32_t unavailable) {
  console.WriteName(path);
  console.WriteText(": als IMD geschrieben nach ");
  console.WriteName(out_path);
  console.WriteText(", " + std::to_string(shape.track_sides) + " Spurseiten zu je " +
                    std::to_string(shape.sectors_per_track) + " Sektoren, " +
                    std::to_string(unavailable) + (unavailable == 1 ? " Sektor" : " Sektoren") +
                    " nicht verfügbar.\n");
}

}  // namespace

void ConvertToImd(Platform& platform, const ImdConversion& c) {
  Console& console = platform.console;
  const std::string path = platform.files.FullPath(c.image);
  const std::string out_path = platform.files.FullPath(c.out);
  const CheckedArguments args = CheckArguments(platform, c, path);

  SectorSource source(platform, c.image);
  const Geometry shape = ShapeOfSource(console, c, path, args, source);
  CheckMapFitsDisk(console, args, shape);
  const SectorKinds kinds_of(args.map, shape, source);
  const uint8_t mode = ImdModeOf(console, shape);

  // The header's moment is the source's, so one image always gives one file.
  const int64_t modified = platform.files.ModifiedSeconds(source.handle()).value_or(0);
  std::string comment = std::string("traximg ") + kTraxVersion;
  if (!c.comment.empty()) comment += "\r\n" + c.comment;

  FileStream out(platform.files);
  CreateOut(platform, c.out, out_path, out);
  const NewOut new_out{console, out, out_path};
  const uint32_t unavailable =
      WriteTracks(source, shape, mode, kinds_of, ImdHeaderFor(modified, comment), new_out, path);
  StoreOut(platform, c.out, new_out);
  ReportWritten(console, path, out_path, shape, unavailable);
}

}  // namespace trax
