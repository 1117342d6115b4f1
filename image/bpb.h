#pragma once

#include <cstdint>

#include "geometry/geometry.h"
#include "util/le.h"

namespace trax {

// Offsets of the BIOS parameter block fields in a boot sector.
inline constexpr int kBpbBytesPerSector = 11;     // 16 bits
inline constexpr int kBpbSectorsPerCluster = 13;  // 8 bits
inline constexpr int kBpbReservedSectors = 14;    // 16 bits, boot sector included
inline constexpr int kBpbFatCount = 16;           // 8 bits
inline constexpr int kBpbRootEntries = 17;        // 16 bits
inline constexpr int kBpbTotalSectors = 19;       // 16 bits
inline constexpr int kBpbMedia = 21;              // 8 bits
inline constexpr int kBpbSectorsPerFat = 22;      // 16 bits
inline constexpr int kBpbSectorsPerTrack = 24;    // 16 bits
inline constexpr int kBpbHeads = 26;              // 16 bits

// The fields the container reads, from a 512-byte boot sector.
struct Bpb {
  uint16_t bytes_per_sector;
  uint8_t sectors_per_cluster;
  uint16_t reserved_sectors;
  uint8_t fat_count;
  uint16_t root_entries;
  uint16_t total_sectors;
  uint16_t sectors_per_fat;
  uint16_t sectors_per_track;
  uint16_t heads;
};

inline Bpb ReadBpb(const uint8_t* boot) {
  return Bpb{LoadLe16(boot + kBpbBytesPerSector),
             boot[kBpbSectorsPerCluster],
             LoadLe16(boot + kBpbReservedSectors),
             boot[kBpbFatCount],
             LoadLe16(boot + kBpbRootEntries),
             LoadLe16(boot + kBpbTotalSectors),
             LoadLe16(boot + kBpbSectorsPerFat),
             LoadLe16(boot + kBpbSectorsPerTrack),
             LoadLe16(boot + kBpbHeads)};
}

// The geometry a boot sector gives: total sectors div sectors per track
// track sides (a remainder is on no track side), the heads as given. More
// than 255 sectors per track no drive reads: a geometry without track sides.
inline Geometry GeometryOfBpb(const Bpb& bpb) {
  if (bpb.sectors_per_track == 0 || bpb.sectors_per_track > 255) return {0, bpb.heads, 0};
  return {static_cast<uint16_t>(bpb.total_sectors / bpb.sectors_per_track), bpb.heads,
          static_cast<uint8_t>(bpb.sectors_per_track)};
}

}  // namespace trax
