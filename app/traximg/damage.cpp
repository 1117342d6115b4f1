#include <string>
#include <vector>

#include "app/traximg/command_line.h"
#include "app/traximg/damage_json.h"
#include "app/traximg/damage_text.h"
#include "app/traximg/disk_content.h"
#include "app/traximg/report.h"
#include "app/traximg/sector_map.h"
#include "app/traximg/traximg.h"
#include "app/traximg/whole_file.h"
#include "image/disk_image.h"
#include "image/fat_damage.h"
#include "image/rescue_map.h"
#include "text/json.h"
#include "util/program_end.h"

namespace trax {

namespace {

constexpr int kOptionJson = 'j';
constexpr int kOptionMap = 1000;
constexpr CommandOption kDamageOptions[] = {{kOptionJson, 0, "json"}, {kOptionMap, 0, "map", true}};
// Far more than any floppy's image or map with a header before it.
constexpr int64_t kMaxFileBytes = 16 << 20;
constexpr uint16_t kDosFileNotFound = 2;

// A whole file through the seam: 0, a DOS error, or kErrInvalidImage for
// a file too large to be a floppy's.
int16_t ReadSmallFile(FileSystem& files, const std::string& path, std::vector<uint8_t>& out) {
  uint16_t error = 0;
  const int64_t size = FileSize(files, path, error);
  if (size < 0) return static_cast<int16_t>(error != 0 ? error : kDosFileNotFound);
  if (size > kMaxFileBytes) return kErrInvalidImage;
  std::string text;
  if (const uint16_t failed = ReadWholeFile(files, path, text); failed != 0) {
    return static_cast<int16_t>(failed);
  }
  out.assign(text.begin(), text.end());
  return 0;
}

// The disk's sectors as the image holds them: a compressed image or an IMD
// decoded by the container, a raw one as its file holds it behind any
// header (every sector, those past the file system's size too). When the container
// refuses the image, its failure code and the file's bytes from 0: a raw
// image whose boot sector was not read has nothing the container knows it by.
struct DiskBytes {
  std::vector<uint8_t> bytes;
  int16_t refused = 0;
  std::vector<bool> data_errors;  // an IMD's records of data errors
};

DiskBytes ReadDisk(Platform& platform, const std::string& path, const std::string& full_path) {
  DiskBytes disk;
  DiskImageDir image(platform.files, platform.heap, platform.clock);
  image.AcceptDifferingFats = true;
  uint16_t size_kb = 1440;  // used by the container only when it creates
  image.Init(path, kOpenRead, size_kb);
  if (image.Status != 0) {
    disk.refused = image.ErrorInfo;
    image.Done();
    if (const int16_t failed = ReadSmallFile(platform.files, full_path, disk.bytes); failed != 0) {
      EndWithFailure(platform.console, disk.refused, full_path);
    }
    return disk;
  }
  if (image.ImageKind != kKindRaw && image.ImageKind != kKindRawShort) {
    const bool read = ForEachTrackSide(image, [&](const uint8_t* side, uint16_t size) {
      disk.bytes.insert(disk.bytes.end(), side, side + size);
      return true;
    });
    if (!read) EndWithImageFailure(platform.console, image, full_path);
    if (image.ImageKind == kKindImd) {
      for (const ImdSector& sector : image.ImdSectors.sectors) {
        disk.data_errors.push_back(ImdDataError(sector.kind));
      }
    }
    image.Done();
    return disk;
  }
  const auto header = static_cast<size_t>(image.DataOffset);
  image.Done();
  if (const int16_t failed = ReadSmallFile(platform.files, full_path, disk.bytes); failed != 0) {
    EndWithFailure(platform.console, failed, full_path);
  }
  disk.bytes.erase(disk.bytes.begin(),
                   disk.bytes.begin() + static_cast<long>(std::min(header, disk.bytes.size())));
  return disk;
}

UnreadSectors ReadMap(Platform& platform, const std::string& map_path, uint32_t sectors) {
  const std::string full = platform.files.FullPath(map_path);
  std::vector<uint8_t> bytes;
  if (const int16_t failed = ReadSmallFile(platform.files, full, bytes); failed != 0) {
    EndWithFailure(platform.console, failed, full);
  }
  MapfileError error;
  const std::optional<Mapfile> map = ParseMapfile(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &error);
  if (!map) {
    WriteErrorLine(
        platform.console, "traximg: damage: ", full,
        ": keine Karte (Zeile " + std::to_string(error.line) + ": " + error.reason + ")\n");
    EndProgram(static_cast<uint16_t>(kErrInvalidImage));
  }
  return UnreadSectors::FromMap(*map, sectors);
}

const char* AreaName(DamageArea area) {
  switch (area) {
    case DamageArea::kBoot:
      return "boot";
    case DamageArea::kReserved:
      return "reserved";
    case DamageArea::kFat:
      return "fat";
    case DamageArea::kRoot:
      return "root";
    case DamageArea::kData:
      return "data";
    case DamageArea::kOutside:
      return "outside";
    case DamageArea::kUnknown:
      break;
  }
  return "unknown";
}

json::Value KindName(DamageKind kind) {
  switch (kind) {
    case DamageKind::kFile:
      return "file";
    case DamageKind::kDirectory:
      return "directory";
    case DamageKind::kFree:
      return "free";
    case DamageKind::kBad:
      return "bad";
    case DamageKind::kLost:
      return "lost";
    case DamageKind::kUnknown:
      return "unknown";
    case DamageKind::kNone:
      break;
  }
  return nullptr;
}

// [[offset, length], ...]
json::Value RangesJson(const std::vector<ByteRange>& ranges) {
  json::Value out = json::Value::Array();
  for (const ByteRange& r : ranges) out.Append(json::Value::Array({r.offset, r.length}));
  return out;
}

json::Value Count(uint32_t n) { return n == 0 ? json::Value(nullptr) : json::Value(n); }

json::Value ReportJson(const std::string& path, const std::string* map, const UnreadSectors& read,
                       const DamageReport& r) {
  json::Value unread = json::Value::Array();
  for (const UnreadSectorOwner& u : r.unread) {
    json::Value item = json::Value::Object({{"sector", u.sector}});
    item.Set("cylinder", u.place ? json::Value(u.place->cylinder) : json::Value(nullptr));
    item.Set("head", u.place ? json::Value(u.place->head) : json::Value(nullptr));
    item.Set("sector_number", u.place ? json::Value(u.place->sector_number) : json::Value(nullptr));
    item.Set("area", AreaName(u.area));
    item.Set("fat_copy", Count(u.fat_copy));
    item.Set("cluster", Count(u.cluster));
    item.Set("kind", KindName(u.kind));
    item.Set("owner", u.owner.empty() ? json::Value(nullptr) : json::Value(u.owner));
    item.Set("slack", u.slack);
    item.Set("data_error", u.data_error);
    unread.Append(std::move(item));
  }
  json::Value files = json::Value::Array();
  for (const DamagedFile& f : r.files) {
    files.Append(json::Value::Object({{"path", f.path},
                                      {"size", f.size},
                                      {"lost_bytes", f.lost_bytes},
                                      {"ranges", RangesJson(f.ranges)},
                                      {"chain_known", f.chain_known},
                                      {"doubtful_bytes", f.doubtful_bytes},
                                      {"doubtful_ranges", RangesJson(f.doubtful_ranges)}}));
  }
  json::Value directories = json::Value::Array();
  for (const DamagedDirectory& d : r.directories) {
    directories.Append(json::Value::Object({{"path", d.path},
                                            {"unread_sectors", d.unread_sectors},
                                            {"entries_unknown", d.entries_unknown}}));
  }
  json::Value fat_unread = json::Value::Array();
  for (const FatSectorUnread& f : r.fat_unread) {
    fat_unread.Append(json::Value::Object({{"copy", f.copy}, {"sector", f.sector}}));
  }
  json::Value layout = nullptr;
  if (r.layout) {
    layout = json::Value::Object(
        {{"source",
          r.layout_source == LayoutSource::kBootSector ? "boot_sector" : "standard_format"},
         {"total_sectors", r.layout->total_sectors},
         {"sectors_per_cluster", r.layout->sectors_per_cluster}});
  }
  return json::Value::Object(
      {{"path", path},
       {"map", map != nullptr ? json::Value(*map) : json::Value(nullptr)},
       {"source", map != nullptr ? "map" : "markers"},
       {"boot_sector_readable", r.boot_sector_readable},
       {"layout", layout},
       {"sectors", json::Value::Object(
                       {{"total", r.total_sectors},
                        {"unread", read.Count()},
                        {"data_errors", static_cast<uint32_t>(r.unread.size()) - read.Count()}})},
       {"unread", unread},
       {"files", files},
       {"directories", directories},
       {"fat", json::Value::Object({{"copies", r.fat_copies},
                                    {"unread", fat_unread},
                                    {"usable", r.layout.has_value() && r.fat_usable}})},
       {"lost_bytes", r.LostBytes()}});
}

void WriteText(Console& console, const std::string& full_path, const std::string* map_full,
               const DamageReport& r) {
  console.WriteText("Diskettenabzug:     ");
  console.WriteName(full_path);
  if (map_full != nullptr) {
    console.WriteText("\nKarte:              ");
    console.WriteName(*map_full);
    console.WriteText("\n");
  } else {
    console.WriteText(
        "\nKarte:              keine; unlesbar sind die Sektoren mit ihrer Markierung\n");
  }
  std::string text = LayoutLine(r);
  if (!r.unread.empty()) text += "\n" + DamageTable(r);
  text += "\n" + DamageSummary(r);
  const std::string lines = DamagedFileLines(r, SIZE_MAX);
  if (!lines.empty()) text += lines;
  console.WriteText(text);
}

}  // namespace

json::Value DamageReportJson(const std::string& path, const std::string* map,
                             const UnreadSectors& unread, const DamageReport& report) {
  return ReportJson(path, map, unread, report);
}

void ImageDamage(Platform& platform, const std::vector<std::string>& words) {
  Console& console = platform.console;
  const ParsedWords parsed = ParseWords(console, words, kDamageOptions);
  std::string map_option;
  bool map_given = false;
  for (const ParsedOption& option : parsed.options) {
    if (option.id == kOptionMap) {
      map_option = option.value;
      map_given = true;
    }
  }
  if (parsed.operands.size() != 1) WrongCommandLine(console, "damage: erwartet einen Abzug");
  if (map_given && map_option.empty()) WrongCommandLine(console, "damage: --map ohne Datei");
  const std::string& path = parsed.operands[0];
  const std::string full_path = platform.files.FullPath(path);
  const std::string map_path = map_given ? map_option : path + ".map";
  const std::string map_full = platform.files.FullPath(map_path);
  const FileSystem::Attributes map_there = platform.files.GetAttributes(map_full);
  const bool use_map = map_given || (map_there.exists && !map_there.is_directory);
  if (use_map && map_full == full_path) WrongCommandLine(console, "damage: --map nennt den Abzug");

  const DiskBytes disk = ReadDisk(platform, path, full_path);
  const auto sectors = static_cast<uint32_t>(disk.bytes.size() / kSectorBytes);
  const UnreadSectors unread =
      use_map ? ReadMap(platform, map_path, sectors) : UnreadSectorsOfMarkers(disk.bytes);
  // Only an unread boot sector excuses what the container refused.
  if (disk.refused != 0 && !unread.Contains(0)) {
    EndWithFailure(console, disk.refused, full_path);
  }
  const DamageReport report = AnalyseDamage(disk.bytes, unread, disk.data_errors);
  if (parsed.Has(kOptionJson)) {
    console.WriteName(ReportJson(path, use_map ? &map_path : nullptr, unread, report).Line() +
                      "\n");
  } else {
    WriteText(console, full_path, use_map ? &map_full : nullptr, report);
  }
  // Doubtful bytes are damage too, for a script that asks for a clean disk.
  EndProgram(report.unread.empty() ? 0 : kExitSectorsUnreadable);
}

}  // namespace trax
