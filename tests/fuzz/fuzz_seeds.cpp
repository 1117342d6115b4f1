// Writes the seed corpus of the image fuzz target into a directory: a small
// raw image, the same behind a header, compressed images of each header
// form, with track sides left out, IMDs with every record kind, interleave,
// maps and a missing track, and two files that are no image.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/compressed_fixture.h"
#include "support/image_fixture.h"
#include "support/imd_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool Write(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A disk of `sides` track sides of 8 sectors that is mostly zeros, as real
// disks are, so its compressed form is small: boot sector, equal FAT copies
// with a few clusters in use, one root directory entry.
trax::testing::Geometry SmallGeometry(uint16_t sides) {
  trax::testing::Geometry g;
  g.sectors_per_track = 8;
  g.heads = 2;
  g.total_sectors = static_cast<uint16_t>(8 * sides);
  g.sectors_per_fat = 1;
  g.root_entries = 16;
  return g;
}

Bytes SmallDisk(uint16_t sides) {
  const trax::testing::Geometry g = SmallGeometry(sides);
  Bytes disk(size_t{g.total_sectors} * 512, 0);
  const Bytes boot = trax::testing::BootSectorFor(g);
  std::copy(boot.begin(), boot.end(), disk.begin());
  for (int copy = 0; copy < 2; ++copy) {
    uint8_t* fat = disk.data() + trax::testing::FatCopyAt(g, copy);
    const uint8_t used[] = {0xF0, 0xFF, 0xFF, 0x03, 0xF0, 0xFF};
    std::copy(std::begin(used), std::end(used), fat);
  }
  uint8_t* entry = disk.data() + trax::testing::RootDirAt(g);
  const char name[] = "README  TXT";
  std::copy(name, name + 11, entry);
  entry[11] = 0x20;
  entry[26] = 2;
  entry[28] = 100;
  // A name in code page 437 with a control byte and the 0x05 that stands
  // for 0xE5, for the listing of `traximg info`.
  const uint8_t odd_name[] = {0x05, 'B', 0x81, 0x01, 0xE1, ' ', ' ', ' ', 'D', 'A', 'T'};
  std::copy(std::begin(odd_name), std::end(odd_name), entry + 32);
  entry[32 + 11] = 0x21;
  for (size_t a = 4096 * 2; a < disk.size(); a += 700) disk[a] = static_cast<uint8_t>(a >> 4);
  return disk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds DIRECTORY\n";
    return 2;
  }
  const std::string dir = argv[1];
  const Bytes raw = SmallDisk(4);
  Bytes behind_header(100, 0x5A);
  behind_header.insert(behind_header.end(), raw.begin(), raw.end());
  bool ok = Write(dir + "/raw.img", raw) && Write(dir + "/raw_header.img", behind_header);
  const Bytes disk = SmallDisk(12);
  for (uint8_t revision : {uint8_t{22}, uint8_t{23}, uint8_t{24}}) {
    const auto file = trax::testing::CompressDisk(disk, 8, revision, {3, 7});
    ok = ok && Write(dir + "/compressed" + std::to_string(revision) + ".img", file.Bytes());
  }
  trax::testing::ImdRecipe recipe;
  ok = ok && Write(dir + "/plain.imd", trax::testing::ImdFor(disk, SmallGeometry(12), recipe));
  recipe.comment = "seed";
  recipe.order = {0, 4, 1, 5, 2, 6, 3, 7};
  recipe.tracks_reversed = true;
  recipe.cylinder_map = true;
  recipe.head_map = true;
  recipe.track_sides = 10;
  for (uint8_t kind = 0; kind <= 8; ++kind) recipe.kinds[20u + kind] = kind;
  recipe.kinds[40] = 0xFF;  // left out of its track
  ok = ok && Write(dir + "/kinds.imd", trax::testing::ImdFor(disk, SmallGeometry(12), recipe));
  // No recogniser takes these; they are opened for writing all the same, and
  // a boot sector of 0xFF multiplies 65535 by 65535.
  ok = ok && Write(dir + "/all_ff.img", Bytes(10512, 0xFF)) && Write(dir + "/empty.img", {});
  if (!ok) {
    std::cerr << "fuzz_seeds: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
