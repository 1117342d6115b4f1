#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/geometry.h"

namespace trax {

// The sector-level image format of PC floppy preservation: a text header
// ending in 0x1A, then one record per track (mode, cylinder, head, sector
// count, size code, the sector numbering map, optional cylinder and head
// maps and one data record per sector).

inline constexpr char kImdSignature[] = "IMD ";
inline constexpr uint8_t kImdHeaderEnd = 0x1A;
inline constexpr int kImdModes = 6;        // 0-2 FM, 3-5 MFM at 500, 300, 250 kbps
inline constexpr int kImdMaxSectors = 36;  // a 2.88 MB track, the most any PC disk holds
inline constexpr int kImdMaxCylinders = 84;
inline constexpr uint8_t kImdSizeCode512 = 2;  // 128 << 2
inline constexpr uint8_t kImdMaxSizeCode = 6;
inline constexpr uint8_t kImdCylinderMapFlag = 0x80;  // in the head byte
inline constexpr uint8_t kImdHeadMapFlag = 0x40;

// Data record kinds as stored; kImdNoRecord marks a sector the file lacks.
inline constexpr uint8_t kImdUnavailable = 0;
inline constexpr uint8_t kImdMaxRecordKind = 8;
inline constexpr uint8_t kImdNoRecord = 0xFF;

// Kinds 1 to 8: odd ones carry 512 bytes, even ones a single fill byte;
// 3, 4, 7, 8 had a deleted-data mark, 5 to 8 a data error.
constexpr bool ImdHasData(uint8_t kind) { return kind >= 1 && kind <= kImdMaxRecordKind; }
constexpr bool ImdCompressed(uint8_t kind) { return ImdHasData(kind) && kind % 2 == 0; }
constexpr bool ImdDeleted(uint8_t kind) { return ImdHasData(kind) && ((kind - 1) & 2) != 0; }
constexpr bool ImdDataError(uint8_t kind) { return kind >= 5 && kind <= kImdMaxRecordKind; }

// Why a file that carries the signature is not a usable image.
enum class ImdFault : uint8_t {
  kNone,
  kTruncated,     // ends inside the header or inside a track
  kMode,          // mode byte above 5
  kCylinder,      // cylinder beyond 83
  kHead,          // head other than 0 or 1 (besides the two map flags)
  kSectorCount,   // more sectors on a track than any PC disk holds
  kSizeCode,      // size code above 6
  kSectorSize,    // sectors other than 512 bytes
  kSectorNumber,  // a sector number of 0 or beyond the track
  kSectorTwice,   // one sector number twice on a track
  kTrackTwice,    // one cylinder and head twice in the file
  kRecordKind,    // a data record kind above 8
  kGeometry,      // the tracks do not describe a disk the boot sector agrees with
};

struct ImdSector {
  uint8_t kind = kImdNoRecord;
  uint8_t fill = 0;      // the byte of a compressed record
  int64_t position = 0;  // file position of a normal record's 512 bytes
};

struct ImdTrack {
  uint8_t mode = 0;
  uint8_t cylinder = 0;
  uint8_t head = 0;
  std::vector<uint8_t> numbers;       // the numbering map, in recorded order
  std::vector<uint8_t> cylinder_map;  // empty when not recorded
  std::vector<uint8_t> head_map;
  std::vector<ImdSector> records;  // in the order of `numbers`
};

struct ImdFile {
  std::string header;            // the first line, without its line end
  std::string comment;           // what lies between that line and 0x1A
  std::vector<ImdTrack> tracks;  // in file order
};

// Reads up to `count` further bytes of the file into `out`; answers how
// many it gave, fewer only at the file's end.
using ImdReadNext = std::function<uint32_t(uint8_t* out, uint32_t count)>;

// Parses a file from its first byte (the signature is known to be there).
// Normal records are skipped over, their positions kept.
ImdFault ParseImd(const ImdReadNext& read, ImdFile& file);

// The disk the tracks describe, sector by sector: track side x
// sectors_per_track + number - 1, each ImdSector as recorded or
// kImdNoRecord where the file has none.
struct ImdLayout {
  uint8_t sectors_per_track = 0;
  uint8_t heads = 0;
  uint8_t cylinders = 0;
  std::vector<ImdSector> sectors;
  std::vector<uint8_t> side_mode;  // per track side: the mode, or 0xFF when not in the file
};

// Places every sector by its track side and number. With `boot` set (the
// geometry a readable boot sector gives; no sectors per track when there is
// none), the
// tracks must fit its geometry; without it, the geometry is that of the
// tracks (the highest sector number, cylinder and head seen). kGeometry
// when they do not fit.
ImdFault LayOutImd(const ImdFile& file, const Geometry& boot, ImdLayout& layout);

// What `traximg info` tells of an open IMD.
struct ImdSummary {
  std::string comment;
  uint8_t modes = 0;  // bit m set when a track of mode m is in the file
  uint32_t normal = 0, compressed = 0, deleted = 0, data_error = 0, unavailable = 0, missing = 0;
  bool boot_sector_read = false;  // false: the geometry came from the tracks alone
  bool cylinder_maps = false, head_maps = false;
};

// ---- writing ----

// The version of the format the files are written in.
inline constexpr char kImdWrittenVersion[] = "1.18";
// The mode a sector record kind `kImdChosen` gives way to: normal, or
// compressed when all its bytes are one value.
inline constexpr uint8_t kImdChosen = 0xFE;
inline constexpr uint8_t kImdNormal = 1;
inline constexpr uint8_t kImdCompressedRecord = 2;

// The mode of a disk of that many 512-byte sectors a track, as read in a
// drive of its own kind: 500 kbps MFM (3) for the high-density formats, 250
// kbps MFM (5) for the double-density ones. None for what the format cannot
// describe (36 sectors need 1 Mbps) or any other count.
std::optional<uint8_t> ImdModeFor(uint16_t sectors_per_track);

// "IMD 1.18: dd/mm/yyyy hh:mm:ss" for that moment (seconds since 1970, UTC),
// CR LF, the comment, then the end mark.
std::string ImdHeaderFor(int64_t seconds, std::string_view comment);

// One track side as a track record: sectors 1 to n in order, sector s from
// data + s x 512, each written as kinds[s] says: kImdUnavailable (nothing
// stored), a kind 1 to 8 kept as it is, or kImdChosen.
void AppendImdTrack(std::vector<uint8_t>& out, uint8_t mode, uint8_t cylinder, uint8_t head,
                    uint8_t sectors, const uint8_t* data, const uint8_t* kinds);

}  // namespace trax
