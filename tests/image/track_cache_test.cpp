#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "support/image_test_base.h"
#include "util/le.h"

namespace trax::testing {
namespace {

using TrackCacheTest = ImageTest;

bool AllAre(const uint8_t* p, size_t n, uint8_t v) {
  return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
}

// Overwrites bytes of the file behind the container's back.
void PokeFile(const std::string& path, long at, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(TrackCacheTest, ByteRangeAcrossTwoTrackSides) {
  const std::vector<uint8_t> disk = DiskFor(Floppy1440());
  auto image = OpenBytes(disk);
  ASSERT_EQ(image->Status, 0);
  std::vector<uint8_t> buf(500);
  image->ReadBytes(9000, 500, buf.data());
  EXPECT_EQ(image->Status, 0);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), disk.begin() + 9000));
  EXPECT_EQ(image->CachedTrack, 1);
  EXPECT_EQ(heap.TotalFree(), heap_free_at_start - 65536);  // only the four buffers
}

TEST_F(TrackCacheTest, WriteLeavesTheLastTrackSideInTheCacheUntilSelectOrDone) {
  // 500 bytes from 216 before the end of side 2, in the data area (the end of
  // side 0 holds the second FAT copy, which Done stores again).
  const std::vector<uint8_t> disk = DiskFor(Floppy1440());
  const std::vector<uint8_t> data(500, 0x3C);
  const int32_t at = 2 * 9216 + 9000;
  const int32_t side3 = 3 * 9216;
  for (bool by_done : {false, true}) {
    SCOPED_TRACE(by_done ? "Done" : "SelectTrack");
    auto image = OpenBytes(disk, kOpenReadWrite);
    ASSERT_EQ(image->Status, 0);
    image->WriteBytes(at, 500, data.data());
    ASSERT_EQ(image->Status, 0);
    EXPECT_EQ(image->CachedTrack, 3);
    EXPECT_TRUE(image->TrackDirty);
    std::vector<uint8_t> now = FileNow();
    EXPECT_TRUE(AllAre(&now[at], 216, 0x3C));  // side 2 written
    EXPECT_TRUE(
        std::equal(&now[side3], &now[side3 + 284], disk.begin() + side3));  // side 3 not yet
    if (by_done) {
      image->Done();
    } else {
      image->SelectTrack(5);
      EXPECT_FALSE(image->TrackDirty);
    }
    EXPECT_EQ(image->Status, 0);
    now = FileNow();
    EXPECT_TRUE(AllAre(&now[at], 500, 0x3C));
    std::vector<uint8_t> expected = disk;
    std::copy(data.begin(), data.end(), expected.begin() + at);
    EXPECT_EQ(now, expected);
  }
}

TEST_F(TrackCacheTest, SelectingTheCachedSideFlushesButDoesNotReload) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  auto image = OpenBytes(disk, kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  image->SelectTrack(3);
  PokeFile(path, 3 * 4608, {0xEE});  // changed behind the cache
  image->SelectTrack(3);
  EXPECT_EQ(image->TrackBuffer[0], disk[3 * 4608]);

  std::vector<uint8_t> side(4608, 0x11);
  image->WriteTrack(3, side.data());
  EXPECT_TRUE(image->TrackDirty);
  image->SelectTrack(3);
  EXPECT_FALSE(image->TrackDirty);
  EXPECT_TRUE(AllAre(&FileNow()[3 * 4608], 4608, 0x11));
}

TEST_F(TrackCacheTest, NumbersOutsideTheTableLoadNothing) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());
  auto image = OpenBytes(disk, kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  std::vector<uint8_t> side(4608, 0x22);
  image->WriteTrack(2, side.data());
  ASSERT_TRUE(image->TrackDirty);

  image->WriteTrack(168, side.data());  // nothing at all, not even a flush
  EXPECT_TRUE(image->TrackDirty);
  EXPECT_EQ(FileNow(), disk);

  image->SelectTrack(168);  // flushes, loads nothing
  EXPECT_FALSE(image->TrackDirty);
  EXPECT_TRUE(AllAre(&FileNow()[2 * 4608], 4608, 0x22));
  image->SelectTrack(-1);
  std::vector<uint8_t> buf(4608, 0x77);
  image->ReadTrack(200, buf.data());
  EXPECT_EQ(image->CachedTrack, 2);
  EXPECT_TRUE(AllAre(buf.data(), buf.size(), 0x77));
  EXPECT_EQ(image->Status, 0);
}

TEST_F(TrackCacheTest, FailedImageLeavesBuffersUntouchedAndKeepsNoBlock) {
  auto image = OpenBytes(DiskFor(Floppy720()));
  ASSERT_EQ(image->Status, 0);
  image->Error(-3, 0);
  const int32_t free_before = heap.TotalFree();
  std::vector<uint8_t> buf(4608, 0x77);
  image->ReadTrack(4, buf.data());
  image->ReadBytes(0, 100, buf.data());
  EXPECT_TRUE(AllAre(buf.data(), buf.size(), 0x77));
  EXPECT_EQ(heap.TotalFree(), free_before);
  EXPECT_EQ(image->Status, -3);
}

TEST_F(TrackCacheTest, NoBlockForARangeIsToldEvenOverAnEarlierFailure) {
  auto image = OpenBytes(DiskFor(Floppy720()));
  ASSERT_EQ(image->Status, 0);
  std::vector<uint8_t> buf(100, 0x77);
  image->ReadBytes(0, 0, buf.data());  // count 0: nothing, and no failure
  EXPECT_EQ(image->Status, 0);

  image->Error(-3, 0);
  heap.refuse = {heap.takes + 1};
  image->ReadBytes(0, 100, buf.data());
  EXPECT_EQ(image->Status, -1);
  EXPECT_EQ(static_cast<uint16_t>(image->ErrorInfo), 65000);
  EXPECT_TRUE(AllAre(buf.data(), buf.size(), 0x77));
}

TEST_F(TrackCacheTest, ShortFileFailsOnTheSideItCutsOff) {
  std::vector<uint8_t> disk = DiskFor(Floppy720());
  disk.resize(disk.size() - 1);
  auto image = OpenBytes(disk);
  ASSERT_EQ(image->Status, 0);
  ASSERT_EQ(image->ImageKind, kKindRawShort);
  image->SelectTrack(158);
  EXPECT_EQ(image->Status, 0);
  image->SelectTrack(159);
  EXPECT_EQ(image->Status, -3);
  EXPECT_EQ(static_cast<uint16_t>(image->ErrorInfo), 60000);
  EXPECT_EQ(image->CachedTrack, 158);
}

TEST_F(TrackCacheTest, SideBeyondTheDiskReadsEmptyAndStoresNothing) {
  const std::vector<uint8_t> disk = DiskFor(Floppy720());  // 160 track sides
  auto image = OpenBytes(disk, kOpenReadWrite);
  ASSERT_EQ(image->Status, 0);
  image->SelectTrack(7);
  image->SelectTrack(160);
  EXPECT_EQ(image->CachedTrack, 160);
  EXPECT_TRUE(AllAre(image->TrackBuffer, 4608, 0xF6));
  std::vector<uint8_t> side(4608, 0x44);
  image->WriteTrack(160, side.data());
  image->Done();
  EXPECT_EQ(image->Status, 0);
  EXPECT_EQ(FileNow(), disk);
}

TEST_F(TrackCacheTest, RangesReachingPastTheTrackTableAreRefused) {
  struct Case {
    const char* name;
    int32_t address;
    uint16_t count;
    bool refused;
  };
  const int32_t end = 168 * 9216;  // first byte no track side holds
  const Case cases[] = {
      {"last bytes of side 167", end - 10, 10, false},
      {"one byte past side 167", end - 10, 11, true},
      {"wholly past", end + 5000, 100, true},
      {"negative address", -1, 2, true},
      {"far negative", INT32_MIN, 1, true},
      {"count 0 past the end", end + 5000, 0, false},
  };
  const std::vector<uint8_t> disk = DiskFor(Floppy1440());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool writing : {false, true}) {
      auto image = OpenBytes(disk, kOpenReadWrite);
      ASSERT_EQ(image->Status, 0);
      std::vector<uint8_t> buf(c.count + 1u, 0x77);
      if (writing) {
        image->WriteBytes(c.address, c.count, buf.data());
      } else {
        image->ReadBytes(c.address, c.count, buf.data());
      }
      if (c.refused) {
        EXPECT_EQ(image->Status, -1);
        EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
        EXPECT_TRUE(AllAre(buf.data(), buf.size(), 0x77));
      } else {
        EXPECT_EQ(image->Status, 0);
        if (!writing && c.count > 0) {
          EXPECT_TRUE(AllAre(buf.data(), c.count, 0xF6));
        }
      }
      image->Done();
      EXPECT_EQ(FileNow(), disk);
      EXPECT_EQ(heap.TotalFree(), heap_free_at_start);
    }
  }
}

TEST_F(TrackCacheTest, TrackSizeTheCacheCannotHoldIsRefused) {
  // A boot sector changed after opening: the transfers check the track size
  // themselves rather than trust it.
  struct Case {
    const char* name;
    uint16_t bytes_per_sector;
    uint16_t sectors_per_track;
  };
  const Case cases[] = {{"36864 bytes", 4096, 9}, {"wraps to 0", 8192, 8}, {"no sectors", 512, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = OpenBytes(DiskFor(Floppy720()));
    ASSERT_EQ(image->Status, 0);
    StoreLe16(image->BootSector + 11, c.bytes_per_sector);
    StoreLe16(image->BootSector + 24, c.sectors_per_track);
    std::vector<uint8_t> buf(40000, 0x77);
    image->ReadTrack(0, buf.data());
    image->ReadBytes(0, 100, buf.data());
    EXPECT_EQ(image->Status, -1);
    EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
    EXPECT_TRUE(AllAre(buf.data(), buf.size(), 0x77));
  }
}

}  // namespace
}  // namespace trax::testing
