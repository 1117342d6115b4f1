#pragma once

#include <cstdint>
#include <span>

namespace trax {

// Facts of the disks and of the copies' buffers that every layer shares.
inline constexpr int kSectorBytes = 512;              // the drive's, an image's and a boot sector's
inline constexpr int kTrackSides = 168;               // cylinders 0 to 83 on two heads
inline constexpr uint16_t kTrackBufferBytes = 32768;  // one track side travels in one buffer

// One floppy format: its geometry and what a new image of it holds. The one
// table of formats: the sizes a drive recognises, the sizes a new image is
// made in and the parameter blocks of new boot sectors all come from it.
struct DiskFormat {
  uint16_t size_kb;  // cylinders x heads x sectors per track / 2
  uint8_t cylinders;
  uint8_t heads;
  uint8_t sectors_per_track;
  // The FAT12 file system of a new image (one reserved sector, two FATs).
  uint8_t sectors_per_cluster;
  uint16_t root_entries;
  uint8_t media;
  uint16_t sectors_per_fat;
  // False for the one geometry whose size another row already names
  // (20 x 84 is 1680 KB, as 21 x 80 is): it has a boot sector row only.
  bool names_its_size;
};

// Every format, ordered by size; each size named by one row only.
std::span<const DiskFormat> DiskFormats();

constexpr uint16_t TotalSectors(const DiskFormat& f) {
  return static_cast<uint16_t>(f.cylinders * f.heads * f.sectors_per_track);
}

}  // namespace trax
