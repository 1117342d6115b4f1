#pragma once

#include <cstdint>

#include "floppy/disk_formats.h"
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

}  // namespace trax
