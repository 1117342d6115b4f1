#include "image/fat_damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/bpb.h"
#include "image/directory_entry.h"
#include "util/le.h"

namespace trax {
namespace {

// A 360 KB FAT12 disk by hand (two sectors a cluster, FATs at 1 and 3, the
// root at 5 to 11, clusters from sector 12), two sectors longer than its
// file system. What mtools cannot make: a chain that loops, a cluster
// marked bad, one allocated that no entry reaches.
class SmallDisk {
 public:
  SmallDisk() : bytes(722 * 512, 0) {
    uint8_t* boot = bytes.data();
    StoreLe16(boot + kBpbBytesPerSector, 512);
    boot[kBpbSectorsPerCluster] = 2;
    StoreLe16(boot + kBpbReservedSectors, 1);
    boot[kBpbFatCount] = 2;
    StoreLe16(boot + kBpbRootEntries, 112);
    StoreLe16(boot + kBpbTotalSectors, 720);
    boot[kBpbMedia] = 0xFD;
    StoreLe16(boot + kBpbSectorsPerFat, 2);
    StoreLe16(boot + kBpbSectorsPerTrack, 9);
    StoreLe16(boot + kBpbHeads, 2);
    Link(0, 0xFFD);
    Link(1, 0xFFF);
  }
  void Link(uint32_t cluster, uint16_t value) {
    for (uint32_t copy = 0; copy < 2; ++copy) {
      WriteFat12Entry(std::span(bytes).subspan((1 + copy * 2) * 512, 1024), cluster, value);
    }
  }
  void File(int slot, const char (&name)[12], uint16_t first, uint32_t size) {
    DirectoryEntry e;
    std::memcpy(e.name, name, 11);
    e.attributes = kAttributeArchive;
    e.first_cluster = first;
    e.size = size;
    WriteDirectoryEntry(e, bytes.data() + 5 * 512 + slot * 32);
  }
  static uint32_t SectorOf(uint32_t cluster, uint32_t i = 0) { return 12 + (cluster - 2) * 2 + i; }

  std::vector<uint8_t> bytes;
};

UnreadSectors Unread(const std::vector<uint32_t>& sectors, uint32_t total) {
  std::vector<char> states(total, '+');
  for (uint32_t s : sectors) states[s] = '-';
  return UnreadSectors::FromMapStates(states, total);
}

TEST(FatDamageTest, KindsOfDataSectorsAndTheAreaPastTheFileSystem) {
  SmallDisk disk;
  disk.File(0, "LOOP    BIN", 2, 5000);  // 2 -> 3 -> 2: a loop
  disk.Link(2, 3);
  disk.Link(3, 2);
  disk.File(1, "A       TXT", 4, 100);  // one cluster, its second sector slack
  disk.Link(4, 0xFFF);
  disk.File(2, "CROSS   TXT", 3, 700);  // a chain into LOOP's clusters
  disk.Link(5, kFat12Bad);
  disk.Link(6, 0xFFF);  // allocated, no entry
  const std::vector<uint32_t> sectors = {SmallDisk::SectorOf(2),
                                         SmallDisk::SectorOf(3, 1),
                                         SmallDisk::SectorOf(4, 1),
                                         SmallDisk::SectorOf(5),
                                         SmallDisk::SectorOf(6),
                                         SmallDisk::SectorOf(7),
                                         720,
                                         721};
  const DamageReport r = AnalyseDamage(disk.bytes, Unread(sectors, 722));
  ASSERT_EQ(r.unread.size(), sectors.size());
  struct Want {
    DamageArea area;
    uint32_t cluster;
    DamageKind kind;
    const char* owner;
    bool slack;
  } want[] = {
      {DamageArea::kData, 2, DamageKind::kFile, "/LOOP.BIN", false},
      {DamageArea::kData, 3, DamageKind::kFile, "/LOOP.BIN", false},
      {DamageArea::kData, 4, DamageKind::kFile, "/A.TXT", true},
      {DamageArea::kData, 5, DamageKind::kBad, "", false},
      {DamageArea::kData, 6, DamageKind::kLost, "", false},
      {DamageArea::kData, 7, DamageKind::kFree, "", false},
      {DamageArea::kOutside, 0, DamageKind::kNone, "", false},
      {DamageArea::kOutside, 0, DamageKind::kNone, "", false},
  };
  for (size_t i = 0; i < sectors.size(); ++i) {
    const UnreadSectorOwner& u = r.unread[i];
    EXPECT_EQ(u.sector, sectors[i]);
    EXPECT_EQ(u.area, want[i].area) << i;
    EXPECT_EQ(u.cluster, want[i].cluster) << i;
    EXPECT_EQ(u.kind, want[i].kind) << i;
    EXPECT_EQ(u.owner, want[i].owner) << i;
    EXPECT_EQ(u.slack, want[i].slack) << i;
  }
  // Sector 721: cylinder 40, head 0, sector 2 of a 9-sector, two-headed disk.
  ASSERT_TRUE(r.unread.back().place.has_value());
  EXPECT_EQ(r.unread.back().place->cylinder, 40u);
  EXPECT_EQ(r.unread.back().place->head, 0u);
  EXPECT_EQ(r.unread.back().place->sector_number, 2u);
  // The loop's two clusters once each; a slack sector loses nothing.
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(r.files[0].path, "/LOOP.BIN");
  EXPECT_EQ(r.files[0].ranges, (std::vector<ByteRange>{{0, 512}, {1536, 512}}));
  EXPECT_EQ(r.LostBytes(), 1024u);
}

// A file whose second cluster lies before its first: its ranges in the
// order of the file, joined where they touch.
TEST(FatDamageTest, RangesOfAFileWhosePartsLieBackwards) {
  SmallDisk disk;
  disk.File(0, "BACK    TXT", 9, 3000);  // 9 -> 8 -> 7
  disk.Link(9, 8);
  disk.Link(8, 7);
  disk.Link(7, 0xFFF);
  const DamageReport r = AnalyseDamage(
      disk.bytes,
      Unread({SmallDisk::SectorOf(7, 1), SmallDisk::SectorOf(8), SmallDisk::SectorOf(9, 1)}, 722));
  ASSERT_EQ(r.files.size(), 1u);
  // 9's second sector: 512-1023; 8's first: 1024-1535; 7's second: 2560-2999.
  EXPECT_EQ(r.files[0].ranges, (std::vector<ByteRange>{{512, 1024}, {2560, 440}}));
  EXPECT_EQ(r.files[0].lost_bytes, 1464u);
}

TEST(FatDamageTest, NoLayoutWithoutABootSectorAndAStandardSize) {
  const std::vector<uint8_t> disk(100 * 512, 0);
  const DamageReport r = AnalyseDamage(disk, Unread({0, 50}, 100));
  EXPECT_FALSE(r.boot_sector_readable);
  EXPECT_EQ(r.layout_source, LayoutSource::kNone);
  ASSERT_EQ(r.unread.size(), 2u);
  for (const UnreadSectorOwner& u : r.unread) {
    EXPECT_EQ(u.area, DamageArea::kUnknown);
    EXPECT_FALSE(u.place.has_value());
  }
  EXPECT_FALSE(r.fat_usable);
}

// Unread, the boot sector gives way to the standard format of the size;
// of the two a 720 KB disk may have, the one its FAT copies begin where
// that format puts them.
TEST(FatDamageTest, AnUnreadBootSectorTakesTheFormatWhoseFatsAreWhereItSays) {
  for (const uint32_t per_fat : {3u, 5u}) {
    std::vector<uint8_t> disk(1440 * 512, 0);
    for (uint32_t copy = 0; copy < 2; ++copy) {
      uint8_t* fat = disk.data() + (1 + copy * per_fat) * 512;
      fat[0] = 0xF9;
      fat[1] = fat[2] = 0xFF;
    }
    const DamageReport r = AnalyseDamage(disk, Unread({0}, 1440));
    ASSERT_EQ(r.layout_source, LayoutSource::kStandardFormat) << per_fat;
    EXPECT_EQ(r.layout->sectors_per_fat, per_fat);
    EXPECT_EQ(r.layout->sectors_per_cluster, per_fat == 3 ? 2u : 1u);
    EXPECT_EQ(r.geometry.sectors_per_track, 9);
  }
}

}  // namespace
}  // namespace trax
