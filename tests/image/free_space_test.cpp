#include "image/free_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_fixture.h"
#include "util/le.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(FreeBytesTest, CountsZeroEntriesOfTheDataClusters) {
  // 720 KB: 1440 sectors, 1 + 2 x 3 FAT + 7 root sectors, 2 sectors a
  // cluster: 713 clusters, entries 2 to 714.
  Geometry g = Floppy720();
  const Bpb b = ReadBpb(BootSectorFor(g).data());
  Bytes fat(1536, 0);
  EXPECT_EQ(FreeBytes(b, fat.data(), 1536), 713 * 1024);
  // FAT12 packs two entries in three bytes: entry 2 (low 12 bits of bytes
  // 3-4) and entry 3 (high 12 bits of bytes 4-5); entry 714 is the last.
  fat[3] = 0x01;                // entry 2 used
  fat[5] = 0x10;                // entry 3 used
  fat[714 * 3 / 2 + 1] = 0x0F;  // entry 714 (even: low 12 bits) used
  fat[715 * 3 / 2 + 1] = 0xF0;  // entry 715 lies beyond the disk: not counted
  EXPECT_EQ(FreeBytes(b, fat.data(), 1536), 710 * 1024);
  // Entries the FAT's bytes do not reach count as not free.
  EXPECT_EQ(FreeBytes(b, fat.data(), 300), 196 * 1024);

  // From 4085 clusters on, 16-bit entries.
  g = Floppy1440();
  g.sectors_per_cluster = 1;
  g.total_sectors = 55 + 4090;
  g.sectors_per_fat = 20;
  const Bpb big = ReadBpb(BootSectorFor(g).data());
  const uint32_t clusters = 4090;
  Bytes fat16(8192, 0);
  StoreLe16(&fat16[4], 0xFFF8);  // entry 2 used
  EXPECT_EQ(FreeBytes(big, fat16.data(), 8192), (clusters - 1) * 512);
}

}  // namespace
}  // namespace trax::testing
