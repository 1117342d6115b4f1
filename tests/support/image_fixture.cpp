/*
 * Builds floppy disks in memory whose every byte is predictable, for tests that compare what was
 * read with what must be there. A geometry gives the boot sector and the places of the FAT copies;
 * the disk is filled with the address pattern first and these parts are laid over it. The scripted
 * heap adds allocation failures at chosen calls.
 */
#include "support/image_fixture.h"

#include <algorithm>

#include "util/le.h"

namespace trax::testing {

Geometry Floppy1440() { return Geometry{}; }

Geometry Floppy720() {
  Geometry g;
  g.sectors_per_cluster = 2;
  g.root_entries = 112;
  g.total_sectors = 1440;
  g.media = 0xF9;
  g.sectors_per_fat = 3;
  g.sectors_per_track = 9;
  return g;
}

Geometry Floppy360() {
  Geometry g = Floppy720();
  g.total_sectors = 720;
  g.media = 0xFD;
  g.sectors_per_fat = 2;
  return g;
}

std::vector<uint8_t> BootSectorFor(const Geometry& g) {
  std::vector<uint8_t> b(512, 0);
  b[0] = 0xEB;
  b[1] = 0x3C;
  b[2] = 0x90;
  const char oem[] = "TESTDISK";
  std::copy(oem, oem + 8, b.begin() + 3);
  StoreLe16(&b[11], g.bytes_per_sector);
  b[13] = g.sectors_per_cluster;
  StoreLe16(&b[14], g.reserved_sectors);
  b[16] = g.fat_count;
  StoreLe16(&b[17], g.root_entries);
  StoreLe16(&b[19], g.total_sectors);
  b[21] = g.media;
  StoreLe16(&b[22], g.sectors_per_fat);
  StoreLe16(&b[24], g.sectors_per_track);
  StoreLe16(&b[26], g.heads);
  b[510] = 0x55;
  b[511] = 0xAA;
  return b;
}

// Folding in the higher address bytes makes sectors differ: addresses 0, 256 and 512 give 1, 8 and
// 15.
uint8_t PatternByte(uint32_t a) { return static_cast<uint8_t>((a ^ (a >> 8) ^ (a >> 16)) * 7 + 1); }

// For the 1.44 MB disk, copies 0 and 1 start at 512 and 5120. A `copy` equal to the FAT count
// gives the first byte after them, 9728, which RootDirAt uses.
uint32_t FatCopyAt(const Geometry& g, int copy) {
  return (g.reserved_sectors + static_cast<uint32_t>(copy) * g.sectors_per_fat) *
         g.bytes_per_sector;
}

uint32_t RootDirAt(const Geometry& g) { return FatCopyAt(g, g.fat_count); }

std::vector<uint8_t> DiskFor(const Geometry& g) {
  // At least the boot sector, whatever the geometry claims.
  std::vector<uint8_t> disk(
      std::max<size_t>(512, static_cast<size_t>(g.total_sectors) * g.bytes_per_sector));
  for (size_t a = 0; a < disk.size(); ++a) disk[a] = PatternByte(static_cast<uint32_t>(a));
  std::vector<uint8_t> boot = BootSectorFor(g);
  std::copy(boot.begin(), boot.end(), disk.begin());
  const size_t fat_bytes = static_cast<size_t>(g.sectors_per_fat) * g.bytes_per_sector;
  for (int i = 1; i < g.fat_count; ++i) {
    const size_t from = FatCopyAt(g, 0);
    const size_t to = FatCopyAt(g, i);
    // A geometry may claim more than the disk holds; a copy that would run past the end is left as
    // pattern.
    if (to + fat_bytes > disk.size()) break;
    std::copy(disk.begin() + static_cast<std::ptrdiff_t>(from),
              disk.begin() + static_cast<std::ptrdiff_t>(from + fat_bytes),
              disk.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return disk;
}

void* ScriptedHeap::Take(uint16_t size) {
  // Refused takes count as well, and they leave the arena untouched.
  ++takes;
  if (std::find(refuse.begin(), refuse.end(), takes) != refuse.end()) return nullptr;
  return arena_.Take(size);
}

}  // namespace trax::testing
