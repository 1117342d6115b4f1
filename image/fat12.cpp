#include "image/fat12.h"

#include <algorithm>

namespace trax {

std::optional<uint16_t> ReadFat12Entry(std::span<const uint8_t> fat, uint32_t cluster) {
  const uint64_t at = Fat12EntryOffset(cluster);
  if (at + 1 >= fat.size()) return std::nullopt;
  const uint16_t pair = static_cast<uint16_t>(fat[at] | fat[at + 1] << 8);
  return static_cast<uint16_t>((cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFF);
}

bool WriteFat12Entry(std::span<uint8_t> fat, uint32_t cluster, uint16_t value) {
  const uint64_t at = Fat12EntryOffset(cluster);
  if (at + 1 >= fat.size()) return false;
  value &= 0x0FFF;
  if ((cluster & 1) != 0) {
    fat[at] = static_cast<uint8_t>((fat[at] & 0x0F) | (value & 0x0F) << 4);
    fat[at + 1] = static_cast<uint8_t>(value >> 4);
  } else {
    fat[at] = static_cast<uint8_t>(value & 0xFF);
    fat[at + 1] = static_cast<uint8_t>((fat[at + 1] & 0xF0) | value >> 8);
  }
  return true;
}

std::optional<Fat12Layout> Fat12LayoutOf(const Bpb& bpb) {
  Fat12Layout l;
  l.bytes_per_sector = bpb.bytes_per_sector;
  l.sectors_per_cluster = bpb.sectors_per_cluster;
  l.reserved_sectors = bpb.reserved_sectors;
  l.fat_count = bpb.fat_count;
  l.sectors_per_fat = bpb.sectors_per_fat;
  l.root_entries = bpb.root_entries;
  l.total_sectors = bpb.total_sectors;
  if (l.bytes_per_sector < 32 || l.bytes_per_sector % 32 != 0 || l.sectors_per_cluster == 0 ||
      l.reserved_sectors == 0 || l.fat_count == 0 || l.sectors_per_fat == 0) {
    return std::nullopt;
  }
  const uint32_t clusters = l.ClusterCount();
  if (clusters == 0 || clusters >= kFat16FromClusters) return std::nullopt;
  // Every cluster's entry must lie inside one FAT copy.
  const uint64_t fat_bytes = uint64_t{l.sectors_per_fat} * l.bytes_per_sector;
  if (Fat12EntryOffset(kFat12FirstCluster + clusters - 1) + 1 >= fat_bytes) return std::nullopt;
  return l;
}

std::optional<uint16_t> MergedFat::Entry(uint32_t cluster) const {
  const Fat12EntrySectors at = SectorsOfFat12Entry(cluster, bytes_per_sector);
  if (at.second >= known.size() || !known[at.first] || !known[at.second]) return std::nullopt;
  return ReadFat12Entry(bytes, cluster);
}

bool MergedFat::Usable() const {
  return std::all_of(known.begin(), known.end(), [](bool k) { return k; });
}

MergedFat MergeFatCopies(const Fat12Layout& layout,
                         const std::function<const uint8_t*(uint32_t sector)>& read_sector) {
  MergedFat fat;
  fat.bytes_per_sector = layout.bytes_per_sector;
  fat.bytes.assign(size_t{layout.sectors_per_fat} * layout.bytes_per_sector, 0);
  fat.known.assign(layout.sectors_per_fat, false);
  for (uint32_t i = 0; i < layout.sectors_per_fat; ++i) {
    for (uint32_t copy = 0; copy < layout.fat_count; ++copy) {
      const uint8_t* sector = read_sector(layout.FatStart(copy) + i);
      if (sector == nullptr) continue;
      std::copy_n(sector, layout.bytes_per_sector,
                  fat.bytes.begin() + static_cast<long>(size_t{i} * layout.bytes_per_sector));
      fat.known[i] = true;
      break;
    }
  }
  return fat;
}

}  // namespace trax
