/*
 * Checks the table of floppy image formats, the lookup of a format by exact byte size, and the
 * place of a sector within an image. The size is the key that yields the geometry, and the
 * geometry yields the offsets, so a wrong row would misplace data. The errno translation is
 * checked as well.
 */
#include "drives/floppy_formats.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "drives/errno_to_bios_status.h"
#include "floppy/bios_status.h"

namespace trax {
namespace {

// The table is typed by hand: every row must describe its own size, and no
// size may name two geometries.
TEST(FloppyFormatsTest, EveryRowIsConsistentAndEverySizeUnique) {
  std::set<uint16_t> sizes;
  for (const FloppyFormat& f : FloppyFormats()) {
    // A KiB is two 512-byte sectors: 1440 * 2 = 2880 = 80 * 2 * 18.
    EXPECT_EQ(uint32_t{f.size_kib} * 2, uint32_t{f.cylinders} * f.heads * f.sectors) << f.size_kib;
    // insert reports false for a size already present; a lookup by size could never tell such rows
    // apart.
    EXPECT_TRUE(sizes.insert(f.size_kib).second) << "twice: " << f.size_kib;
  }
}

struct Geometry {
  uint8_t cylinders, heads, sectors;
};

void ExpectFormat(uint32_t size_kib, Geometry g) {
  const FloppyFormat* f = FindFloppyFormat(int64_t{size_kib} * 1024);
  // A fatal failure leaves this helper before the null pointer is used, but the calling test goes
  // on.
  ASSERT_NE(f, nullptr) << size_kib << " KiB is missing";
  EXPECT_EQ(f->cylinders, g.cylinders) << size_kib;
  EXPECT_EQ(f->heads, g.heads) << size_kib;
  EXPECT_EQ(f->sectors, g.sectors) << size_kib;
}

TEST(FloppyFormatsTest, HoldsTheStandardFormatsAndEveryNewImageSize) {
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
      // Two sides of 512 bytes make 1 KiB, so sectors * cylinders is the size in KiB: 18 * 80 =
      // 1440.
      ExpectFormat(uint32_t{sectors} * cylinders, {cylinders, 2, sectors});
      ++new_image_sizes;
    }
  }
  EXPECT_EQ(new_image_sizes, 34);
  // 720, 1200 and 1440 KiB are standard formats and new image sizes alike.
  EXPECT_EQ(FloppyFormats().size(), 5u + 34u);
}

TEST(FloppyFormatsTest, SizesBetweenTheRowsAreUnknown) {
  EXPECT_EQ(FindFloppyFormat(0), nullptr);
  // One byte less and one sector more both miss, so the size is neither rounded up nor cut down to
  // whole KiB.
  EXPECT_EQ(FindFloppyFormat(1474560 - 1), nullptr);
  EXPECT_EQ(FindFloppyFormat(1474560 + 512), nullptr);
  EXPECT_EQ(FindFloppyFormat(-1474560), nullptr);
  EXPECT_EQ(FindFloppyFormat(int64_t{1440} * 1024 * 1024 * 1024), nullptr);
}

TEST(FloppyFormatsTest, SectorsLieInTrackSideOrder) {
  const FloppyFormat& f = *FindFloppyFormat(1474560);
  EXPECT_EQ(SectorOffset(f, 0, 0, 1), 0);
  EXPECT_EQ(SectorOffset(f, 0, 0, 18), 17 * 512);
  EXPECT_EQ(SectorOffset(f, 0, 1, 1), 18 * 512);
  EXPECT_EQ(SectorOffset(f, 1, 0, 1), 36 * 512);
  // Sectors count from 1, cylinders and heads from 0. The last one is (79 * 2 + 1) * 18 + 17 =
  // 2879 sectors in, exactly one sector before the end.
  EXPECT_EQ(SectorOffset(f, 79, 1, 18), 1474560 - 512);
}

TEST(ErrnoStatusTest, MapsTheFailuresADriveCanMeet) {
  EXPECT_EQ(BiosStatusForErrno(EROFS), kBiosWriteProtected);
  EXPECT_EQ(BiosStatusForErrno(EACCES), kBiosWriteProtected);
  EXPECT_EQ(BiosStatusForErrno(ENOENT), kBiosNotReady);
  EXPECT_EQ(BiosStatusForErrno(ENXIO), kBiosNotReady);
  EXPECT_EQ(BiosStatusForErrno(ENOMEDIUM), kBiosNotReady);
  EXPECT_EQ(BiosStatusForErrno(EIO), kBiosCrcError);
  EXPECT_EQ(BiosStatusForErrno(ENOSPC), kBiosSectorNotFound);
  EXPECT_EQ(BiosStatusForErrno(EINVAL), kBiosBadCommand);
  EXPECT_EQ(BiosStatusForErrno(EINTR), kBiosControllerFailure);
  EXPECT_EQ(BiosStatusForErrno(0), kBiosControllerFailure) << "never success";
}

}  // namespace
}  // namespace trax
