/*
 * Supports tests that run a copy inside the test process: it turns the program's end into a value,
 * makes FAT disks to copy, and spells out the progress text to expect.
 */
#include "support/copy_fixture.h"

#include "geometry/geometry.h"
#include "util/le.h"
#include "util/program_end.h"

namespace trax::testing {

// The -1 tells a plain return from an end with exit value 0. Exceptions other than ProgramEnd pass
// through to the test.
int RunCopy(const std::function<void()>& copy) {
  try {
    copy();
  } catch (const ProgramEnd& end) {
    return end.exit_value;
  }
  return -1;
}

std::vector<uint8_t> MakeFatDisk(uint8_t sectors_per_track, uint8_t cylinders,
                                 uint16_t total_sectors, uint16_t heads,
                                 uint16_t bytes_per_sector) {
  // One head makes a single-sided disk; any other count a two-headed one.
  std::vector<uint8_t> disk(size_t{sectors_per_track} * 512u * (heads == 1 ? 1u : 2u) * cylinders);
  for (size_t i = 0; i < disk.size(); ++i) {
    // The sum wraps at 256; byte 512, the first of sector 1, gets 7 + 10 = 17.
    disk[i] = static_cast<uint8_t>((i / 512) * 7 + i % 251);
  }
  uint8_t* boot = disk.data();
  // Clears the pattern first, so that boot fields not set below read as zero.
  std::fill(boot, boot + 512, uint8_t{0});
  boot[0] = 0xEB;
  boot[1] = 0x3C;
  boot[2] = 0x90;
  StoreLe16(boot + 11, bytes_per_sector);
  boot[13] = 1;              // sectors per cluster
  StoreLe16(boot + 14, 1);   // reserved sectors
  boot[16] = 2;              // FATs
  StoreLe16(boot + 17, 16);  // root entries: one sector
  StoreLe16(boot + 19, total_sectors);
  boot[21] = 0xF0;
  StoreLe16(boot + 22, 1);  // sectors per FAT
  StoreLe16(boot + 24, sectors_per_track);
  StoreLe16(boot + 26, heads);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  // Both FAT copies (sectors 1 and 2 at 512 bytes) equal.
  size_t fat_bytes = size_t{bytes_per_sector} * 2u;
  // The FATs follow the one reserved sector, so they start one sector in, and the disk must hold
  // at least three sectors of `bytes_per_sector`.
  std::fill(disk.begin() + bytes_per_sector,
            disk.begin() + static_cast<std::ptrdiff_t>(bytes_per_sector + fat_bytes), uint8_t{0});
  return disk;
}

std::string ProgressText(uint16_t track_side, uint16_t heads) {
  Geometry geometry;
  geometry.heads = heads;
  const TrackSidePlace place = geometry.PlaceOf(track_side);
  std::string head = std::to_string(place.head);
  std::string cylinder = std::to_string(place.cylinder);
  // Right-aligns the head in three columns and the cylinder in four: head 1 on cylinder 12 gives
  // "Seite:  1  , Spur:  12 ". A longer number would make the unsigned padding count wrap.
  return "Seite:" + std::string(3 - head.size(), ' ') + head +
         "  , Spur:" + std::string(4 - cylinder.size(), ' ') + cylinder + " ";
}

}  // namespace trax::testing
