#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "image/bpb.h"

namespace trax {

// FAT12 as DOS lays it out on a floppy: reserved sectors (the boot sector
// first), the FAT copies, the root directory, then the clusters, numbered
// from 2.

// A 12-bit entry of cluster n fills byte n + n/2 and half of the next: an
// even entry the low 12 bits of the pair, an odd one the high 12. An entry
// can therefore begin in the last byte of one FAT sector and end in the
// first byte of the next.
inline constexpr uint16_t kFat12Free = 0x000;
inline constexpr uint16_t kFat12Bad = 0xFF7;
inline constexpr uint16_t kFat12EndFrom = 0xFF8;  // 0xFF8 to 0xFFF end a chain
inline constexpr uint32_t kFat12FirstCluster = 2;
// From this many clusters on, DOS takes the file system for FAT16.
inline constexpr uint32_t kFat16FromClusters = 4085;

constexpr uint32_t Fat12EntryOffset(uint32_t cluster) { return cluster + cluster / 2; }
constexpr bool IsFat12ChainEnd(uint16_t value) { return value >= kFat12EndFrom; }
// A value that leads on to another cluster (not free, bad, reserved or an end).
constexpr bool IsFat12Link(uint16_t value) {
  return value >= kFat12FirstCluster && value < kFat12Bad;
}

// The entry of `cluster`, or nothing when its two bytes are not both inside `fat`.
std::optional<uint16_t> ReadFat12Entry(std::span<const uint8_t> fat, uint32_t cluster);

// Sets the entry of `cluster` (12 bits of `value`), leaving the half byte it
// shares with its neighbour as it was. False, changing nothing, when the
// entry lies outside `fat`.
bool WriteFat12Entry(std::span<uint8_t> fat, uint32_t cluster, uint16_t value);

// The sectors of a FAT copy (from 0) holding the two bytes of an entry:
// `first` and `second` differ only for an entry that straddles a boundary.
struct Fat12EntrySectors {
  uint32_t first;
  uint32_t second;
};
constexpr Fat12EntrySectors SectorsOfFat12Entry(uint32_t cluster, uint32_t bytes_per_sector) {
  const uint32_t at = Fat12EntryOffset(cluster);
  return {at / bytes_per_sector, (at + 1) / bytes_per_sector};
}

// Where each area of a FAT12 file system lies, in sectors from the boot
// sector, as its parameter block gives them.
struct Fat12Layout {
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t reserved_sectors = 0;  // the boot sector included
  uint32_t fat_count = 0;
  uint32_t sectors_per_fat = 0;
  uint32_t root_entries = 0;
  uint32_t total_sectors = 0;  // the file system's own size

  uint32_t FatStart(uint32_t copy) const { return reserved_sectors + copy * sectors_per_fat; }
  uint32_t RootStart() const { return reserved_sectors + fat_count * sectors_per_fat; }
  uint32_t RootSectors() const {
    return (root_entries * 32 + bytes_per_sector - 1) / bytes_per_sector;
  }
  uint32_t DataStart() const { return RootStart() + RootSectors(); }
  // Clusters of the data area, whole ones only.
  uint32_t ClusterCount() const {
    return total_sectors > DataStart() ? (total_sectors - DataStart()) / sectors_per_cluster : 0;
  }
  uint32_t ClusterBytes() const { return sectors_per_cluster * bytes_per_sector; }
  // The first sector of cluster n (from 2).
  uint32_t ClusterStart(uint32_t cluster) const {
    return DataStart() + (cluster - kFat12FirstCluster) * sectors_per_cluster;
  }
  bool IsCluster(uint32_t n) const {
    return n >= kFat12FirstCluster && n < kFat12FirstCluster + ClusterCount();
  }
};

// The layout of a parameter block, or nothing when the block cannot describe
// a FAT12 file system (no sectors or clusters, areas past its own size,
// entries that would need 16 bits, FATs too short for their clusters).
std::optional<Fat12Layout> Fat12LayoutOf(const Bpb& bpb);

// One FAT made of all copies, each sector taken from the first copy that
// holds it read; an entry is known only when both of its sectors are.
struct MergedFat {
  uint32_t bytes_per_sector = 0;
  std::vector<uint8_t> bytes;
  std::vector<bool> known;  // per sector of a copy

  std::optional<uint16_t> Entry(uint32_t cluster) const;
  bool Usable() const;  // every sector known
};

// `read_sector(n)` gives the bytes of sector n of the disk, or nullptr when
// it was not read.
MergedFat MergeFatCopies(const Fat12Layout& layout,
                         const std::function<const uint8_t*(uint32_t sector)>& read_sector);

}  // namespace trax
