#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "geometry/geometry.h"
#include "image/fat12.h"
#include "image/unread_sectors.h"

namespace trax {

// Which parts of a FAT12 file system the unread sectors of an image hit:
// each sector's area and owner, the files and directories that lost bytes,
// and the FAT sectors no copy holds. Paths run from the root ("/" and the
// names joined by "/"), each name the entry's long name where it has one,
// else its 8.3 name as Linux and Windows show it, as UTF-8.

enum class DamageArea : uint8_t { kBoot, kReserved, kFat, kRoot, kData, kOutside, kUnknown };

// What a data sector belongs to. kBad: a cluster the FAT marks unusable.
enum class DamageKind : uint8_t { kNone, kFile, kDirectory, kFree, kBad, kLost, kUnknown };

// Where the layout came from: the boot sector, or (the boot sector unread)
// the standard format of the map's or the image's size.
enum class LayoutSource : uint8_t { kBootSector, kStandardFormat, kNone };

struct SectorPlace {
  uint32_t cylinder;
  uint32_t head;
  uint32_t sector_number;  // from 1
};

struct UnreadSectorOwner {
  uint32_t sector = 0;  // from 0
  std::optional<SectorPlace> place;
  DamageArea area = DamageArea::kUnknown;
  uint32_t fat_copy = 0;  // from 1; 0 outside the FAT
  uint32_t cluster = 0;   // 0 outside the clusters
  DamageKind kind = DamageKind::kNone;
  std::string owner;        // a path for kFile and kDirectory (the root's sectors: "/")
  bool slack = false;       // a file's sector past its size
  bool data_error = false;  // read, but with a data error: its bytes are kept but doubtful
};

struct ByteRange {
  uint64_t offset;
  uint64_t length;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct DamagedFile {
  std::string path;
  uint32_t size = 0;
  uint64_t lost_bytes = 0;        // within the size; slack does not count
  std::vector<ByteRange> ranges;  // ascending, adjacent ones joined
  uint64_t doubtful_bytes = 0;    // in sectors read with a data error
  std::vector<ByteRange> doubtful_ranges;
  // False when the FAT entry of a cluster of the chain is unread in every
  // copy: clusters past it are not known, nor counted.
  bool chain_known = true;
};

struct DamagedDirectory {
  std::string path;
  uint32_t unread_sectors = 0;
  // A sector of the directory unread, or its chain not known: entries may be
  // missing, and clusters only they reach count as lost.
  bool entries_unknown = false;
};

struct FatSectorUnread {
  uint32_t copy;    // from 1
  uint32_t sector;  // in the copy, from 0
};

struct DamageReport {
  uint32_t total_sectors = 0;  // the image's
  bool boot_sector_readable = false;
  LayoutSource layout_source = LayoutSource::kNone;
  std::optional<Fat12Layout> layout;
  Geometry geometry;  // no sectors per track: no places
  // The unread sectors and those read with a data error, in sector order.
  std::vector<UnreadSectorOwner> unread;
  // Each file that lost bytes, holds doubtful ones or whose chain is not known.
  std::vector<DamagedFile> files;
  std::vector<DamagedDirectory> directories;
  uint32_t fat_copies = 0;
  std::vector<FatSectorUnread> fat_unread;
  bool fat_usable = false;  // every FAT sector read in some copy

  uint64_t LostBytes() const;
};

// The sectors of `disk` that hold the unread marker of their own place, the
// places laid out by the boot sector's geometry, or, when the boot sector
// holds its marker or no geometry, by the standard format of the disk's
// size (none: no sector counts).
UnreadSectors UnreadSectorsOfMarkers(std::span<const uint8_t> disk);

// `disk` holds the image's sectors from sector 0, as `unread` counts them;
// `data_errors` marks sectors whose bytes are kept but doubtful (an IMD's
// records of data errors): they are reported, their bytes still used.
DamageReport AnalyseDamage(std::span<const uint8_t> disk, const UnreadSectors& unread,
                           const std::vector<bool>& data_errors = {});

}  // namespace trax
