/*
 * Counts the zero entries of a FAT already in memory, at an entry width chosen by the cluster
 * count, and scales the count by the cluster size.
 */
#include "image/free_space.h"

#include <optional>
#include <span>

#include "image/fat12.h"
#include "util/le.h"

namespace trax {

namespace {

// A 16-bit entry, two bytes from 2 x n, where both lie inside `fat`.
std::optional<uint16_t> ReadFat16Entry(std::span<const uint8_t> fat, uint32_t cluster) {
  const size_t at = size_t{cluster} * 2;
  // Both bytes must lie inside: of 512 bytes, cluster 255 takes the last two (510 and 511) and
  // cluster 256 gives nothing.
  if (at + 1 >= fat.size()) return std::nullopt;
  return LoadLe16(fat.data() + at);
}

}  // namespace

int64_t FreeBytes(const Bpb& b, const uint8_t* fat, uint16_t fat_bytes) {
  if (b.bytes_per_sector == 0 || b.sectors_per_cluster == 0) return 0;
  const Fat12Layout layout{b.bytes_per_sector, b.sectors_per_cluster, b.reserved_sectors,
                           b.fat_count,        b.sectors_per_fat,     b.root_entries,
                           b.total_sectors};
  const uint32_t clusters = layout.ClusterCount();
  const bool fat16 = clusters >= kFat16FromClusters;
  const std::span<const uint8_t> entries(fat, fat_bytes);
  uint32_t free = 0;
  // Cluster numbers start at 2, so the end moves up by as much: 100 clusters are numbers 2 to 101.
  for (uint32_t k = kFat12FirstCluster; k < clusters + kFat12FirstCluster; ++k) {
    const std::optional<uint16_t> value =
        fat16 ? ReadFat16Entry(entries, k) : ReadFat12Entry(entries, k);
    // Offsets rise with the cluster number, so after the first entry outside the buffer no later
    // one can lie inside.
    if (!value) break;
    free += *value == kFat12Free;
  }
  // Widened first, so the product is formed in 64 bits.
  return static_cast<int64_t>(free) * layout.ClusterBytes();
}

}  // namespace trax
