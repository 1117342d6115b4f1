#include "image/fat12.h"

#include <gtest/gtest.h>

#include <vector>

namespace trax {
namespace {

TEST(Fat12Test, ReadsEvenAndOddEntriesFromSharedBytes) {
  // Media byte, the reserved entry, then 2 -> 3 -> 4 -> end, 5 free, 6 bad, 7 free.
  const std::vector<uint8_t> fat = {0xF0, 0xFF, 0xFF, 0x03, 0x40, 0x00,
                                    0xFF, 0x0F, 0x00, 0xF7, 0x0F, 0x00};
  const uint16_t expected[] = {0xFF0, 0xFFF, 0x003, 0x004, 0xFFF, 0x000, 0xFF7, 0x000};
  for (uint32_t n = 0; n < std::size(expected); ++n) {
    EXPECT_EQ(ReadFat12Entry(fat, n), expected[n]) << n;
  }
  EXPECT_FALSE(ReadFat12Entry(fat, 8).has_value());  // its second byte lies past the end
}

// Every entry of a 9-sector FAT written with a value of its own: reading any
// entry back must not see a neighbour's half byte.
TEST(Fat12Test, WritingAnEntryKeepsItsNeighbours) {
  std::vector<uint8_t> fat(9 * 512, 0xA5);
  const auto entries = static_cast<uint32_t>(fat.size() * 2 / 3);
  auto value = [](uint32_t n) { return static_cast<uint16_t>((n * 2654435761u >> 7) & 0xFFF); };
  for (uint32_t n = 0; n < entries; ++n) ASSERT_TRUE(WriteFat12Entry(fat, n, value(n)));
  for (uint32_t n = 0; n < entries; ++n) ASSERT_EQ(ReadFat12Entry(fat, n), value(n)) << n;
  EXPECT_FALSE(WriteFat12Entry(fat, entries, 1));
}

TEST(Fat12Test, EntriesAcrossASectorBoundaryNameBothSectors) {
  struct Case {
    uint32_t cluster;
    Fat12EntrySectors sectors;
  } cases[] = {
      {340, {0, 0}},   // bytes 510 and 511
      {341, {0, 1}},   // bytes 511 and 512: high half in sector 1
      {342, {1, 1}},   // bytes 513 and 514
      {682, {1, 2}},   // bytes 1023 and 1024
      {1365, {3, 4}},  // bytes 2047 and 2048
  };
  for (const Case& c : cases) {
    const Fat12EntrySectors s = SectorsOfFat12Entry(c.cluster, 512);
    EXPECT_EQ(s.first, c.sectors.first) << c.cluster;
    EXPECT_EQ(s.second, c.sectors.second) << c.cluster;
  }
  // Both halves of entry 341: the low eight bits in byte 511, the high four
  // in byte 512.
  std::vector<uint8_t> fat(1024, 0);
  fat[511] = 0x40;
  fat[512] = 0x12;
  EXPECT_EQ(ReadFat12Entry(fat, 341), 0x124);
  EXPECT_FALSE(ReadFat12Entry(std::span(fat).first(512), 341).has_value());
}

Bpb Block(uint16_t total, uint8_t per_cluster, uint16_t root, uint16_t per_fat) {
  return Bpb{512, per_cluster, 1, 2, root, total, per_fat, 9, 2};
}

TEST(Fat12Test, LayoutOfTheStandardFloppies) {
  struct Case {
    Bpb bpb;
    uint32_t root_start, data_start, clusters;
  } cases[] = {
      {Block(2880, 1, 224, 9), 19, 33, 2847},  // 1.44 MB
      {Block(1440, 2, 112, 3), 7, 14, 713},    // 720 KB: two sectors a cluster
      {Block(720, 2, 112, 2), 5, 12, 354},     // 360 KB
  };
  for (const Case& c : cases) {
    const auto layout = Fat12LayoutOf(c.bpb);
    ASSERT_TRUE(layout.has_value()) << c.bpb.total_sectors;
    EXPECT_EQ(layout->RootStart(), c.root_start);
    EXPECT_EQ(layout->DataStart(), c.data_start);
    EXPECT_EQ(layout->ClusterCount(), c.clusters);
    EXPECT_EQ(layout->FatStart(1), 1 + c.bpb.sectors_per_fat);
    EXPECT_EQ(layout->ClusterStart(2), c.data_start);
    EXPECT_EQ(layout->ClusterStart(3), c.data_start + c.bpb.sectors_per_cluster);
    EXPECT_TRUE(layout->IsCluster(c.clusters + 1));
    EXPECT_FALSE(layout->IsCluster(c.clusters + 2));
    EXPECT_FALSE(layout->IsCluster(1));
  }
}

TEST(Fat12Test, RefusesBlocksThatDescribeNoFat12) {
  Bpb zero_cluster = Block(2880, 1, 224, 9);
  zero_cluster.sectors_per_cluster = 0;
  Bpb no_fat = Block(2880, 1, 224, 9);
  no_fat.fat_count = 0;
  Bpb no_data = Block(33, 1, 224, 9);          // the areas fill the whole disk
  Bpb fat_too_short = Block(2880, 1, 224, 8);  // 4096 bytes for 2847 entries
  Bpb fat16 = Block(65000, 1, 224, 9);
  Bpb odd_sector = Block(2880, 1, 224, 9);
  odd_sector.bytes_per_sector = 500;
  for (const Bpb& b : {zero_cluster, no_fat, no_data, fat_too_short, fat16, odd_sector}) {
    EXPECT_FALSE(Fat12LayoutOf(b).has_value()) << b.total_sectors;
  }
}

}  // namespace
}  // namespace trax
