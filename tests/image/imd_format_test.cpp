/*
 * Checks that an IMD file opens as the plain disk it describes, or is refused with the right
 * reason. ImdFor turns a disk and an ImdRecipe into the file's bytes, OpenBytes opens them, and
 * Content reads the track sides back for comparison with the disk. Sectors without data are
 * expected as the filler that Marker builds, and the counts in image->Imd must agree with the
 * recipe. Refusals are told apart by ImdRefusal, as ErrorInfo is the same for each malformed file.
 */
#include "image/imd_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/unread_marker.h"
#include "support/image_test_base.h"
#include "support/imd_fixture.h"

namespace trax::testing {
namespace {

using ImdFormatTest = ImageTest;

// Builds the expected filler from the physical place; cylinder and head count from 0, sector from
// 1.
std::vector<uint8_t> Marker(uint8_t cylinder, uint8_t head, uint8_t sector) {
  std::vector<uint8_t> out(512);
  UnreadSectorMarker(cylinder, head, sector, out.data());
  return out;
}

// Every track side of the open image, as the copies read it.
std::vector<uint8_t> Content(DiskImageDir& image) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> side(kTrackBufferBytes);
  for (int16_t n = 0; n < static_cast<int16_t>(image.TrackCount()); ++n) {
    image.ReadTrack(n, side.data());
    // Only the first TrackSize bytes of the larger buffer belong to the disk, so the result has
    // the disk's size when the geometry is right.
    out.insert(out.end(), side.begin(), side.begin() + image.TrackSize());
  }
  return out;
}

TEST_F(ImdFormatTest, PlainImdReadsAsItsDisk) {
  for (const Geometry& g : {Floppy1440(), Floppy720(), Floppy360()}) {
    SCOPED_TRACE(g.total_sectors);
    const std::vector<uint8_t> disk = DiskFor(g);
    ImdRecipe recipe;
    recipe.comment = "Diskette 1\r\nzweite Zeile";
    auto image = OpenBytes(ImdFor(disk, g, recipe));
    ASSERT_EQ(image->Status, 0);
    EXPECT_EQ(image->ImageKind, kKindImd);
    EXPECT_EQ(image->TrackCount(), g.total_sectors / g.sectors_per_track);
    EXPECT_EQ(Content(*image), disk);
    EXPECT_EQ(image->Imd.comment, "Diskette 1\r\nzweite Zeile");
    EXPECT_EQ(image->Imd.normal, g.total_sectors);
    // The counts are unsigned, so one check on the sum shows that all three are zero.
    EXPECT_EQ(image->Imd.missing + image->Imd.unavailable + image->Imd.compressed, 0u);
    EXPECT_TRUE(image->Imd.boot_sector_read);
    image->Done();
    EXPECT_EQ(image->Status, 0);
  }
}

// Data is placed by physical track and sector number, whatever the order of
// tracks and of sectors in the file; the maps are facts, not addresses.
TEST_F(ImdFormatTest, InterleaveTrackOrderAndMapsAreUndone) {
  const Geometry g = Floppy720();
  const std::vector<uint8_t> disk = DiskFor(g);
  ImdRecipe recipe;
  // Lists each of the nine sectors once, counted from 0; a changed order must stay a permutation,
  // or sectors would be missing or doubled.
  recipe.order = {0, 5, 1, 6, 2, 7, 3, 8, 4};
  // With the tracks reversed the boot sector's track no longer comes first, so the geometry cannot
  // be taken from the start of the file.
  recipe.tracks_reversed = true;
  recipe.cylinder_map = true;
  recipe.head_map = true;
  auto image = OpenBytes(ImdFor(disk, g, recipe));
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(Content(*image), disk);
  EXPECT_TRUE(image->Imd.cylinder_maps);
  EXPECT_TRUE(image->Imd.head_maps);
}

TEST_F(ImdFormatTest, EveryRecordKindAndMissingSectors) {
  const Geometry g = Floppy720();
  std::vector<uint8_t> disk = DiskFor(g);
  // Sectors of one byte value for the compressed records.
  for (uint32_t lba : {40u, 41u, 42u, 43u}) {
    // Each of the four sectors gets its own value (sector 40 is filled with 0x68), so compressed
    // records that were swapped would show.
    std::memset(disk.data() + lba * 512, static_cast<int>(0x40 + lba), 512);
  }
  ImdRecipe recipe;
  recipe.mode = 5;
  // Keys are sector numbers counted from 0 over the whole disk, values are record kinds. The even
  // kinds 2 to 8 hold a single byte value, hence the uniform sectors 40 to 43; the odd kinds hold
  // all 512 bytes.
  recipe.kinds = {{30, 0}, {31, 3}, {32, 5}, {33, 7},           {40, 2},
                  {41, 4}, {42, 6}, {43, 8}, {50, kImdNoRecord}};
  // The file ends after 150 of the disk's 160 track sides.
  recipe.track_sides = 150;
  auto image = OpenBytes(ImdFor(disk, g, recipe));
  ASSERT_EQ(image->Status, 0);
  const std::vector<uint8_t> content = Content(*image);
  ASSERT_EQ(content.size(), disk.size());
  auto sector = [&](uint32_t lba) {
    return std::vector<uint8_t>(content.begin() + lba * 512, content.begin() + lba * 512 + 512);
  };
  auto disk_sector = [&](uint32_t lba) {
    return std::vector<uint8_t>(disk.begin() + lba * 512, disk.begin() + lba * 512 + 512);
  };
  // Records marked deleted or with a data error still give their data; 44 is an ordinary sector
  // right after the compressed ones.
  for (uint32_t lba : {31u, 32u, 33u, 40u, 41u, 42u, 43u, 44u}) {
    EXPECT_EQ(sector(lba), disk_sector(lba)) << lba;
  }
  // Sector 30 is track side 3 (cylinder 1, head 1), sector 4; 50 is side 5, sector 6.
  EXPECT_EQ(sector(30), Marker(1, 1, 4));
  EXPECT_EQ(sector(50), Marker(2, 1, 6));
  // Sector 150 x 9 = 1350 is the first one past the end of the file's tracks: side 150 is cylinder
  // 75, head 0.
  EXPECT_EQ(sector(150 * 9), Marker(75, 0, 1));
  EXPECT_EQ(sector(1439), Marker(79, 1, 9));

  const ImdSummary& s = image->Imd;
  EXPECT_EQ(s.modes, 1u << 5);
  EXPECT_EQ(s.compressed, 4u);
  // 1350 sectors in the file less four compressed, one unavailable and one without a record leaves
  // 1344.
  EXPECT_EQ(s.normal, 150u * 9 - 4 - 1 - 1);
  EXPECT_EQ(s.deleted, 4u);     // kinds 3, 4, 7, 8
  EXPECT_EQ(s.data_error, 4u);  // kinds 5 to 8
  EXPECT_EQ(s.unavailable, 1u);
  // One sector without a record, and the ten track sides the file does not reach with nine sectors
  // each: 91.
  EXPECT_EQ(s.missing, 1u + 10 * 9);
  // Each sector falls into exactly one of these four counts: 1344 + 4 + 1 + 91 = 1440. Deleted and
  // data_error stay out of the sum because they overlap it and each other; kinds 7 and 8 are in
  // both.
  EXPECT_EQ(s.normal + s.compressed + s.unavailable + s.missing, 1440u);
  EXPECT_TRUE(image->ImdSectorUnread(30));
  EXPECT_TRUE(image->ImdSectorUnread(50));
  EXPECT_TRUE(image->ImdSectorUnread(1439));
  EXPECT_FALSE(image->ImdSectorUnread(31));
}

// Without a boot sector that passes the tests, the tracks give the
// geometry, completed to the standard format that holds them.
TEST_F(ImdFormatTest, UnreadBootSectorTakesTheGeometryOfTheTracks) {
  const Geometry g = Floppy1440();
  ImdRecipe recipe;
  recipe.kinds = {{0, kImdUnavailable}};
  // 100 sides are 50 cylinders; the 18 sectors a track still lead to the full 160 sides.
  recipe.track_sides = 100;
  auto image = OpenBytes(ImdFor(DiskFor(g), g, recipe));
  ASSERT_EQ(image->Status, 0);
  EXPECT_FALSE(image->Imd.boot_sector_read);
  EXPECT_EQ(image->TrackCount(), 160);
  EXPECT_EQ(image->TrackSize(), 18 * 512);
  std::vector<uint8_t> side(kTrackBufferBytes);
  image->ReadTrack(0, side.data());
  EXPECT_EQ(std::vector<uint8_t>(side.begin(), side.begin() + 512), Marker(0, 0, 1));
}

TEST_F(ImdFormatTest, BadInputIsRefusedWithItsReason) {
  const Geometry g = Floppy360();
  const std::vector<uint8_t> good = ImdFor(DiskFor(g), g);
  // The header text and the one byte that ends it; h is where the first track begins, and the
  // offsets in the cases count from there.
  const size_t h = std::string("IMD 1.18: 01/02/2025 03:04:05\r\n").size() + 1;
  // Five header bytes, nine bytes of numbering map, then nine records of a kind byte and 512 data
  // bytes: 4631 bytes.
  const size_t track = 5 + 9 + 9 * 513;  // one track of nine normal records
  struct Case {
    const char* name;
    size_t at;  // byte patched; SIZE_MAX: the file is cut at `value`
    size_t value;
    ImdFault fault;
  };
  // Within a track, bytes 0 to 4 are mode, cylinder, head, sector count and size code, 5 to 13 the
  // numbering map, and 14 the first record's kind. So h + 8 cuts after three of the nine map
  // bytes, and h + 14 + 513 is the second record's kind. The last case patches the last of 80
  // tracks: cylinder 45 passes the general limit but not the 40 cylinders of this disk.
  const Case cases[] = {
      {"header without its end", SIZE_MAX, h - 1, ImdFault::kTruncated},
      {"cut inside a track", SIZE_MAX, h + 100, ImdFault::kTruncated},
      {"numbering map longer than the file", SIZE_MAX, h + 8, ImdFault::kTruncated},
      {"cut inside a track header", SIZE_MAX, h + 2, ImdFault::kTruncated},
      {"mode 6", h, 6, ImdFault::kMode},
      {"cylinder 84", h + 1, 84, ImdFault::kCylinder},
      {"head 2", h + 2, 2, ImdFault::kHead},
      {"37 sectors", h + 3, 37, ImdFault::kSectorCount},
      {"size code 7", h + 4, 7, ImdFault::kSizeCode},
      {"1024-byte sectors", h + 4, 3, ImdFault::kSectorSize},
      {"sector number 0", h + 5, 0, ImdFault::kSectorNumber},
      {"sector number twice", h + 6, 1, ImdFault::kSectorTwice},
      {"sector beyond the boot sector's track", h + 13, 10, ImdFault::kSectorNumber},
      {"record kind 9", h + 14 + 513, 9, ImdFault::kRecordKind},
      {"the same track twice", h + track + 2, 0, ImdFault::kTrackTwice},
      {"cylinder beyond the boot sector's disk", h + 79 * track + 1, 45, ImdFault::kCylinder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = good;
    if (c.at == SIZE_MAX) {
      file.resize(c.value);
    } else {
      file[c.at] = static_cast<uint8_t>(c.value);
    }
    auto image = OpenBytes(file);
    EXPECT_EQ(image->Status, FileStream::kStatusInitError);
    EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
    // The kind stays IMD after a refusal, so the file is not taken for a raw image instead.
    EXPECT_EQ(image->ImageKind, kKindImd);
    EXPECT_EQ(image->ImdRefusal, c.fault) << static_cast<int>(image->ImdRefusal);
    image->Done();
  }
}

TEST_F(ImdFormatTest, TracksOfNoStandardFormatWithoutBootSectorAreRefused) {
  const Geometry g = Floppy360();
  ImdRecipe recipe;
  // Sector 0 keeps a record without data, so the boot sector cannot supply the geometry while side
  // 0 still counts seven sectors like the others.
  recipe.kinds[0] = kImdUnavailable;
  // Seven sectors a track: no format has them.
  for (uint32_t side = 0; side < 80; ++side) {
    recipe.kinds[side * 9 + 7] = kImdNoRecord;
    recipe.kinds[side * 9 + 8] = kImdNoRecord;
  }
  auto image = OpenBytes(ImdFor(DiskFor(g), g, recipe));
  EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
  EXPECT_EQ(image->ImdRefusal, ImdFault::kGeometry);
}

TEST_F(ImdFormatTest, NotOpenedForWritingAndLeftAsItWas) {
  const Geometry g = Floppy360();
  const std::vector<uint8_t> file = ImdFor(DiskFor(g), g);
  for (uint16_t mode : {kOpenWrite, kOpenReadWrite}) {
    auto image = OpenBytes(file, mode);
    EXPECT_EQ(image->Status, FileStream::kStatusInitError);
    EXPECT_EQ(image->ErrorInfo, static_cast<int16_t>(kDosAccessDenied));
    // Done runs before the file is compared, so a write on closing would be noticed as well.
    image->Done();
    EXPECT_EQ(FileNow(), file);
  }
}

}  // namespace
}  // namespace trax::testing
