#include "geometry/disk_formats.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "image/boot_sector.h"
#include "image/bpb.h"
#include "image/bpb_check.h"
#include "support/fake_clock.h"

namespace trax {
namespace {

std::string Name(const DiskFormat& f) {
  return std::to_string(f.size_kb) + " KB " + std::to_string(f.geometry.heads) + "x" +
         std::to_string(f.geometry.sectors_per_track) + "x" +
         std::to_string(f.geometry.Cylinders());
}

// The drive sizes, the sizes of new images and the rows of new boot sectors
// are the one table's rows: each lookup finds the row itself.
TEST(DiskFormatsTest, DriveSizesImageSizesAndBootSectorRowsAreTheTablesRows) {
  size_t naming = 0;
  std::set<uint16_t> sizes;
  for (const DiskFormat& f : DiskFormats()) {
    SCOPED_TRACE(Name(f));
    EXPECT_EQ(FindFormatOfGeometry(f.geometry), &f);
    EXPECT_EQ(f.geometry.TotalSectors(), uint32_t{f.size_kb} * 2);
    const DiskFormat* by_size = FindFormatOfSize(f.size_kb);
    const DiskFormat* by_bytes = FindFormatOfBytes(int64_t{f.size_kb} * 1024);
    ASSERT_NE(by_size, nullptr);
    EXPECT_EQ(by_bytes, by_size);
    if (!f.names_its_size) {
      EXPECT_NE(by_size->geometry, f.geometry);  // the other row of its size
      continue;
    }
    ++naming;
    EXPECT_TRUE(sizes.insert(f.size_kb).second) << "size named twice";
    EXPECT_EQ(by_size->geometry, f.geometry);
  }
  EXPECT_EQ(SizedFormats().size(), naming);
  EXPECT_EQ(naming + 1, DiskFormats().size());
}

// Every boot sector a new image gets is one the container recognises, with
// the geometry of its row, and its FAT covers every cluster.
TEST(DiskFormatsTest, EveryNewBootSectorIsRecognisedWithItsRowsGeometry) {
  for (const DiskFormat& f : DiskFormats()) {
    SCOPED_TRACE(Name(f));
    testing::FakeClock clock;
    std::array<uint8_t, kSectorBytes> boot{};
    MakeBootSector(boot.data(), f.geometry, clock);
    EXPECT_TRUE(BootSectorUsable(boot.data()));
    const Bpb b = ReadBpb(boot.data());
    EXPECT_EQ(b.bytes_per_sector, kSectorBytes);
    EXPECT_EQ(b.heads, f.geometry.heads);
    EXPECT_EQ(b.sectors_per_track, f.geometry.sectors_per_track);
    EXPECT_EQ(b.total_sectors, TotalSectors(f));
    EXPECT_EQ(b.sectors_per_cluster, f.sectors_per_cluster);
    const uint32_t data = b.total_sectors - b.reserved_sectors -
                          uint32_t{b.fat_count} * b.sectors_per_fat - b.root_entries * 32u / 512;
    EXPECT_LE((data / b.sectors_per_cluster + 2) * 3, b.sectors_per_fat * 1024u);
    EXPECT_EQ(GeometryOfBpb(b), f.geometry);
    EXPECT_LE(uint32_t{f.geometry.track_sides}, uint32_t{kTrackSides});
    EXPECT_LE(f.geometry.TrackSideBytes(), uint32_t{kTrackBufferBytes});
  }
}

}  // namespace
}  // namespace trax
