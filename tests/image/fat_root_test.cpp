/*
 * Checks how a disk image loads its FAT copies and root directory into buffers and stores them
 * again. Most tests build a disk in memory, open it with OpenBytes and look at the status or the
 * buffers; those that write change FatBuffer or RootDirBuffer, call Done and then compare the
 * file. FileNow has to come after Done, since the changes are expected in the file only then.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "support/image_test_base.h"
#include "util/le.h"

namespace trax::testing {
namespace {

using FatRootTest = ImageTest;

bool SameBytes(const uint8_t* p, const std::vector<uint8_t>& v, size_t at, size_t n) {
  return std::equal(p, p + n, v.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST_F(FatRootTest, FatSizeIsTheFatLengthCappedAtTheBuffer) {
  struct Case {
    uint16_t sectors_per_fat, bytes_per_sector, fat_size;
  };
  // 10 x 1024 = 10240 is cut to 8192; 128 x 512 = 65536 is one more than 16 bits hold, and 1 is
  // expected for it.
  const Case cases[] = {{9, 512, 4608}, {16, 512, 8192}, {10, 1024, 8192}, {128, 512, 1}};
  for (const Case& c : cases) {
    DiskImage image(files, heap, clock);
    StoreLe16(image.BootSector + 22, c.sectors_per_fat);
    StoreLe16(image.BootSector + 11, c.bytes_per_sector);
    EXPECT_EQ(image.FatSize(), c.fat_size) << c.sectors_per_fat << " x " << c.bytes_per_sector;
  }
}

TEST_F(FatRootTest, FatCopiesThatDifferInTheirLastByteAreRefused) {
  const Geometry g = Floppy1440();
  std::vector<uint8_t> disk = DiskFor(g);
  // A FAT here is 9 x 512 = 4608 bytes, so 4607 is its last byte: a comparison that stopped one
  // byte early would miss it.
  disk[FatCopyAt(g, 1) + 4607] ^= 1;
  // Through the raw search, disagreeing copies only reject the candidate.
  auto image = OpenBytes(disk);
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
}

TEST_F(FatRootTest, LoadFatsRecordsTheDifference) {
  const Geometry g = Floppy1440();
  auto image = OpenBytes(DiskFor(g));
  ASSERT_EQ(image->Status, 0);
  ASSERT_EQ(image->CachedTrack, 1);  // the FATs in side 0 are read afresh
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(FatCopyAt(g, 1) + 4607);
  // Writing 0 makes the copies differ only if DiskFor leaves another value in this byte; the file
  // is then closed so that the change is on disk before LoadFats reads it.
  f.put(0);
  f.close();
  image->LoadFats();
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, kErrInvalidFats);
}

TEST_F(FatRootTest, OnlyTheFirst8192BytesOfALargeFatAreComparedAndStored) {
  Geometry g = Floppy720();
  g.bytes_per_sector = 1024;
  g.sectors_per_fat = 10;  // FAT length 10240
  g.total_sectors = 720;   // 80 track sides of 9216 bytes
  std::vector<uint8_t> disk = DiskFor(g);
  ASSERT_EQ(FatCopyAt(g, 1), 1024u + 10240u);
  disk[FatCopyAt(g, 1) + 8192] ^= 1;  // past what is compared
  auto image = OpenBytes(disk, kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->FatSize(), 8192);
  std::fill(image->FatBuffer, image->FatBuffer + 8192, 0xA5);
  image->Done();
  ASSERT_EQ(image->Status, 0);
  const std::vector<uint8_t> now = FileNow();
  for (int copy = 0; copy < 2; ++copy) {
    const size_t at = FatCopyAt(g, copy);
    EXPECT_TRUE(std::all_of(&now[at], &now[at + 8192], [](uint8_t b) { return b == 0xA5; }));
    // The 2048 bytes past the cap must keep their old values in both copies, among them the byte
    // flipped in the second.
    EXPECT_TRUE(std::equal(&now[at + 8192], &now[at + 10240],
                           disk.begin() + static_cast<std::ptrdiff_t>(at + 8192)));
  }
}

TEST_F(FatRootTest, OneFatIsNeitherComparedNorStoredTwice) {
  Geometry g = Floppy720();
  g.fat_count = 1;
  std::vector<uint8_t> disk = DiskFor(g);
  const size_t second = FatCopyAt(g, 1);  // where a second copy would lie
  disk[second] ^= 1;
  auto image = OpenBytes(disk, kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  EXPECT_TRUE(std::all_of(image->FatCheckBuffer, image->FatCheckBuffer + 8192,
                          [](uint8_t b) { return b == 0; }));
  image->FatBuffer[0] = 0x99;
  image->Done();
  ASSERT_EQ(image->Status, 0);
  const std::vector<uint8_t> now = FileNow();
  EXPECT_EQ(now[FatCopyAt(g, 0)], 0x99);
  // The single FAT takes bytes 512 to 2047, so a second store would put 0x99 at 2048 and fail
  // here.
  EXPECT_TRUE(std::equal(now.begin() + 1536, now.end(), disk.begin() + 1536));
}

TEST_F(FatRootTest, RootDirectoryAcrossTwoTrackSidesIsReadAndWrittenThroughBoth) {
  Geometry g = Floppy720();  // root directory at 3584..7167, side 0 ends at 4607
  std::vector<uint8_t> disk = DiskFor(g);
  ASSERT_EQ(RootDirAt(g), 3584u);
  auto image = OpenBytes(disk, kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  EXPECT_TRUE(SameBytes(image->RootDirBuffer, disk, 3584, 3584));
  EXPECT_EQ(image->CachedTrack, 1);
  image->RootDirBuffer[0] = 0x12;
  // The first and last bytes of the directory lie in different track sides, 3584 in side 0 and
  // 7167 in side 1, so both sides must be written.
  image->RootDirBuffer[3583] = 0x34;
  image->Done();
  ASSERT_EQ(image->Status, 0);
  std::vector<uint8_t> expected = disk;
  expected[3584] = 0x12;
  expected[7167] = 0x34;
  EXPECT_EQ(FileNow(), expected);
}

}  // namespace
}  // namespace trax::testing
