/*
 * Checks the formats that can be found by size alone. Each row's size must equal its geometry's
 * product, and a fixed list of expected geometries must come back from the lookup by bytes. The
 * list and the total count together pin the table's content. The remaining tests cover sizes that
 * must find nothing and the order of sectors in an image.
 */
#include <gtest/gtest.h>

#include <set>

#include "geometry/disk_formats.h"

namespace trax {
namespace {

// The table is typed by hand: every row must describe its own size, and no
// size may name two geometries.
TEST(DiskFormatsTest, EveryRowIsConsistentAndEverySizeUnique) {
  std::set<uint16_t> sizes;
  for (const DiskFormat& f : SizedFormats()) {
    EXPECT_EQ(uint32_t{f.size_kb} * 2,
              uint32_t{f.geometry.Cylinders()} * f.geometry.heads * f.geometry.sectors_per_track)
        << f.size_kb;
    EXPECT_TRUE(sizes.insert(f.size_kb).second) << "twice: " << f.size_kb;
  }
}

struct Chs {
  uint8_t cylinders, heads, sectors;
};

// The ASSERT leaves only this helper, so the calling test goes on with its next size.
void ExpectFormat(uint32_t size_kb, Chs g) {
  const DiskFormat* f = FindFormatOfBytes(int64_t{size_kb} * 1024);
  ASSERT_NE(f, nullptr) << size_kb << " KiB is missing";
  EXPECT_EQ(f->geometry.Cylinders(), g.cylinders) << size_kb;
  EXPECT_EQ(f->geometry.heads, g.heads) << size_kb;
  EXPECT_EQ(f->geometry.sectors_per_track, g.sectors) << size_kb;
}

TEST(DiskFormatsTest, HoldsTheStandardFormatsAndEveryNewImageSize) {
  ExpectFormat(160, {40, 1, 8});
  ExpectFormat(180, {40, 1, 9});
  ExpectFormat(320, {40, 2, 8});
  ExpectFormat(360, {40, 2, 9});
  ExpectFormat(2880, {80, 2, 36});
  int new_image_sizes = 0;
  for (uint8_t sectors :
       {uint8_t{9}, uint8_t{10}, uint8_t{15}, uint8_t{17}, uint8_t{18}, uint8_t{20}, uint8_t{21}}) {
    for (uint8_t cylinders = 80; cylinders <= 84; ++cylinders) {
      if (sectors == 20 && cylinders == 84) continue;  // 1680 KiB, made as 21 x 80
      // Two heads and half-kilobyte sectors cancel out, so the size in KiB is sectors times
      // cylinders: 18 * 80 = 1440.
      ExpectFormat(uint32_t{sectors} * cylinders, {cylinders, 2, sectors});
      ++new_image_sizes;
    }
  }
  // Seven sector counts at five cylinder counts, less the skipped 20 x 84.
  EXPECT_EQ(new_image_sizes, 34);
  // 720, 1200 and 1440 KiB are standard formats and new image sizes alike.
  EXPECT_EQ(SizedFormats().size(), 5u + 34u);
}

TEST(DiskFormatsTest, SizesBetweenTheRowsAreUnknown) {
  EXPECT_EQ(FindFormatOfBytes(0), nullptr);
  // A size must match exactly; one byte less or one sector more is not rounded to a row.
  EXPECT_EQ(FindFormatOfBytes(1474560 - 1), nullptr);
  EXPECT_EQ(FindFormatOfBytes(1474560 + 512), nullptr);
  EXPECT_EQ(FindFormatOfBytes(-1474560), nullptr);
  // This size does not fit in 32 bits, so it must be compared at full width.
  EXPECT_EQ(FindFormatOfBytes(int64_t{1440} * 1024 * 1024 * 1024), nullptr);
}

TEST(DiskFormatsTest, SectorsLieInTrackSideOrder) {
  const DiskFormat& f = *FindFormatOfBytes(1474560);
  EXPECT_EQ(f.geometry.SectorOffset(0, 0, 1), 0);
  EXPECT_EQ(f.geometry.SectorOffset(0, 0, 18), 17 * 512);
  EXPECT_EQ(f.geometry.SectorOffset(0, 1, 1), 18 * 512);
  // Cylinder 1 starts after both sides of cylinder 0, 2 * 18 sectors.
  EXPECT_EQ(f.geometry.SectorOffset(1, 0, 1), 36 * 512);
  EXPECT_EQ(f.geometry.SectorOffset(79, 1, 18), 1474560 - 512);
}

}  // namespace
}  // namespace trax
