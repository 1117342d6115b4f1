#pragma once

#include <cstdint>
#include <span>

#include "geometry/geometry.h"

namespace trax {

// One floppy format: its geometry and what a new image of it holds. The one
// table of formats: the sizes a drive recognises, the sizes a new image is
// made in and the parameter blocks of new boot sectors all come from it.
struct DiskFormat {
  uint16_t size_kb;  // cylinders x heads x sectors per track / 2
  Geometry geometry;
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

// The rows that name their size, smallest first: the sizes of new images,
// of `--size` and of the media a drive recognises.
std::span<const DiskFormat> SizedFormats();

// The row naming a size in kilobytes, or of a medium of `bytes`; nullptr
// for a size not in the table (an unformatted disk, a size between rows).
const DiskFormat* FindFormatOfSize(uint16_t size_kb);
const DiskFormat* FindFormatOfBytes(int64_t bytes);

// The row of a geometry (the 20 x 84 row too), or nullptr.
const DiskFormat* FindFormatOfGeometry(const Geometry& geometry);

constexpr uint16_t TotalSectors(const DiskFormat& f) {
  return static_cast<uint16_t>(f.geometry.TotalSectors());
}

}  // namespace trax
