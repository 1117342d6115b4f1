/*
 * Holds the one table of disk formats against what is derived from it. The first test goes row by
 * row and looks each row up by geometry, by byte count and by kilobytes, then compares the row
 * counts. The second builds a boot sector for each row, reads it back through the container's own
 * checks and tests that the FAT and the track buffers are large enough. Both put the row's name
 * into failure messages, since one loop covers many rows.
 */
#include "floppy/disk_formats.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "drives/floppy_formats.h"
#include "image/boot_sector.h"
#include "image/bpb.h"
#include "image/bpb_check.h"
#include "image/creation.h"
#include "support/fake_clock.h"

namespace trax {
namespace {

// The order is heads, sectors, cylinders, as in "1440 KB 2x18x80".
std::string Name(const DiskFormat& f) {
  return std::to_string(f.size_kb) + " KB " + std::to_string(f.heads) + "x" +
         std::to_string(f.sectors_per_track) + "x" + std::to_string(f.cylinders);
}

// The drive sizes, the sizes of new images and the rows of new boot sectors
// all come from the one table: each of them holds exactly its rows.
TEST(DiskFormatsTest, DriveSizesImageSizesAndBootSectorRowsAgreeWithTheTable) {
  size_t naming = 0;
  std::set<uint16_t> sizes;
  for (const DiskFormat& f : DiskFormats()) {
    SCOPED_TRACE(Name(f));
    const GeometryRow* row = FindGeometry(f.heads, f.sectors_per_track, f.cylinders);
    ASSERT_NE(row, nullptr);
    // A kilobyte is two 512-byte sectors, so 1440 KB must give 2880.
    EXPECT_EQ(row->total_sectors, uint32_t{f.size_kb} * 2);
    EXPECT_EQ(row->root_entries, f.root_entries);
    EXPECT_EQ(row->media, f.media);
    EXPECT_EQ(row->sectors_per_fat, f.sectors_per_fat);
    EXPECT_EQ(row->sectors_per_cluster, f.sectors_per_cluster);

    const FloppyFormat* drive = FindFloppyFormat(int64_t{f.size_kb} * 1024);
    const ImageSize* image = FindImageSize(f.size_kb);
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(image, nullptr);
    // Two geometries can share one size. A row that does not name its size only needs some entry
    // of that size to exist, because the lookups may return the other row.
    if (!f.names_its_size) continue;
    ++naming;
    EXPECT_TRUE(sizes.insert(f.size_kb).second) << "size named twice";
    EXPECT_EQ(drive->cylinders, f.cylinders);
    EXPECT_EQ(drive->heads, f.heads);
    EXPECT_EQ(drive->sectors, f.sectors_per_track);
    EXPECT_EQ(image->cylinders, f.cylinders);
    EXPECT_EQ(image->heads, f.heads);
    EXPECT_EQ(image->sectors_per_track, f.sectors_per_track);
  }
  // The loop finds the table's rows in the other tables; only the counts reveal a surplus row
  // there.
  EXPECT_EQ(GeometryTable().size(), DiskFormats().size());
  EXPECT_EQ(FloppyFormats().size(), naming);
  EXPECT_EQ(ImageSizeTable().size(), naming);
}

// Every boot sector a new image gets is one the container recognises, with
// the geometry of its row, and its FAT covers every cluster.
TEST(DiskFormatsTest, EveryNewBootSectorIsRecognisedWithItsRowsGeometry) {
  for (const DiskFormat& f : DiskFormats()) {
    SCOPED_TRACE(Name(f));
    testing::FakeClock clock;
    std::array<uint8_t, kSectorBytes> boot{};
    MakeBootSector(boot.data(), f.heads, f.sectors_per_track, f.cylinders, clock);
    EXPECT_TRUE(BootSectorUsable(boot.data()));
    const Bpb b = ReadBpb(boot.data());
    EXPECT_EQ(b.bytes_per_sector, kSectorBytes);
    EXPECT_EQ(b.heads, f.heads);
    EXPECT_EQ(b.sectors_per_track, f.sectors_per_track);
    EXPECT_EQ(b.total_sectors, TotalSectors(f));
    EXPECT_EQ(b.sectors_per_cluster, f.sectors_per_cluster);
    const uint32_t data = b.total_sectors - b.reserved_sectors -
                          uint32_t{b.fat_count} * b.sectors_per_fat - b.root_entries * 32u / 512;
    // A FAT12 entry takes one and a half bytes, so both sides are doubled: entries times 3 against
    // 1024 per FAT sector. For 1440 KB, 2847 clusters and 2 reserved entries give 8547, within 9 *
    // 1024 = 9216.
    EXPECT_LE((data / b.sectors_per_cluster + 2) * 3, b.sectors_per_fat * 1024u);
    EXPECT_LE(uint32_t{f.cylinders} * f.heads, uint32_t{kTrackSides});
    EXPECT_LE(uint32_t{f.sectors_per_track} * kSectorBytes, uint32_t{kTrackBufferBytes});
  }
}

}  // namespace
}  // namespace trax
