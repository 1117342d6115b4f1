/*
 * Checks the boot sector template and the sectors made from it for new images. Most tests build a
 * sector at a fixed time of day, then read its fields back or collect the offsets at which it
 * differs from the template. Expected geometry values are written out here a second time and the
 * FAT sizes are also computed afresh, so an error in the program's table cannot confirm itself.
 * The last tests deal with the serial number, which depends on the clock and not on the geometry.
 */
#include "image/boot_sector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "image/bpb.h"
#include "support/fake_clock.h"
#include "util/le.h"

namespace trax {
namespace {

using Sector = std::array<uint8_t, kSectorBytes>;

// Builds a sector at a fixed time. The 0xCC fill makes a byte that MakeBootSector left unwritten
// show up as a difference from the template. The arguments run heads, sectors, cylinders, while
// OfCylinders takes cylinders first.
Sector Make(uint8_t heads, uint8_t sectors_per_track, uint8_t cylinders, TimeOfDay time) {
  testing::FakeClock clock;
  clock.time = time;
  Sector boot;
  boot.fill(0xCC);
  MakeBootSector(boot.data(), trax::Geometry::OfCylinders(cylinders, heads, sectors_per_track),
                 clock);
  return boot;
}

uint32_t Serial(const Sector& boot) { return LoadLe32(boot.data() + kBootSerialLow); }

// Offsets where two boot sectors differ.
std::set<int> Differences(const Sector& a, const uint8_t* b) {
  // b must point to a whole sector. An empty result means the two are equal.
  std::set<int> out;
  for (int i = 0; i < static_cast<int>(kSectorBytes); ++i)
    if (a[static_cast<size_t>(i)] != b[i]) out.insert(i);
  return out;
}

// Offsets that differ lie within the serial number only.
void ExpectOnlySerialDiffers(const Sector& boot) {
  for (int offset : Differences(boot, BootSectorTemplate)) {
    EXPECT_GE(offset, kBootSerialLow) << "offset " << offset;
    EXPECT_LT(offset, kBootSerialLow + 4) << "offset " << offset;
  }
}

// The length is explicit, so a view can contain zero bytes. It borrows the sector's memory and
// must not outlive it.
std::string_view At(const uint8_t* boot, int offset, size_t length) {
  return {reinterpret_cast<const char*>(boot) + offset, length};
}

TEST(BootSectorTemplateTest, HoldsTheFixedFieldsOfA144MbDisk) {
  const uint8_t* t = BootSectorTemplate;
  // 0xEB 0x40 is a short x86 jump, counted from the byte after it: 2 + 0x40 = 0x42. The 0x90 is a
  // no-op that fills the three-byte jump field.
  EXPECT_EQ(t[0], 0xEB);
  EXPECT_EQ(t[1], 0x40);
  EXPECT_EQ(t[2], 0x90);
  EXPECT_EQ(At(t, 3, 8), "IMG 2.0D");
  const Bpb bpb = ReadBpb(t);
  EXPECT_EQ(bpb.bytes_per_sector, 512);
  EXPECT_EQ(bpb.sectors_per_cluster, 1);
  EXPECT_EQ(bpb.reserved_sectors, 1);
  EXPECT_EQ(bpb.fat_count, 2);
  EXPECT_EQ(bpb.root_entries, 224);
  EXPECT_EQ(bpb.total_sectors, 2880);
  EXPECT_EQ(t[kBpbMedia], 0xF0);
  EXPECT_EQ(bpb.sectors_per_fat, 9);
  EXPECT_EQ(bpb.sectors_per_track, 18);
  EXPECT_EQ(bpb.heads, 2);
  EXPECT_EQ(LoadLe32(t + 0x1C), 0u);  // hidden sectors
  EXPECT_EQ(LoadLe32(t + 0x20), 0u);  // 32-bit total sectors
  EXPECT_EQ(t[0x24], 0);              // drive number
  EXPECT_EQ(t[0x25], 0);
  // The extended boot signature, which announces the serial number, volume label and file system
  // name after it.
  EXPECT_EQ(t[0x26], 0x29);
  EXPECT_EQ(At(t, kBootVolumeLabel, kBootVolumeLabelBytes), "IMG 2_0D   ");
  EXPECT_EQ(At(t, 0x36, 8), "FAT12   ");
  // These four bytes lie between the file system name and the jump's target at 0x42, so they are
  // not run as code.
  EXPECT_EQ(LoadLe32(t + 0x3E), 0u);
}

TEST(BootSectorTemplateTest, CarriesBothMessagesInCodePage437AtTheirOffsets) {
  const uint8_t* t = BootSectorTemplate;
  // First message: a line end, three credit lines of 142 bytes together,
  // then the report, zero-terminated at 0x17B.
  EXPECT_EQ(At(t, 0x0B9, 2), "\r\n");
  const std::string_view credits = At(t, 0x0BB, 142);
  EXPECT_EQ(std::count(credits.begin(), credits.end(), '\n'), 3);
  EXPECT_EQ(credits.substr(credits.size() - 2), "\r\n");
  EXPECT_NE(credits.find("TRAX 2.0d"), std::string_view::npos);
  // A zero here would end the message before its report.
  EXPECT_EQ(credits.find('\0'), std::string_view::npos);
  // The report starts at 0xB9 + 144 = 0x149, and its 51 bytes end with the zero at 0x17B. The view
  // needs its length spelled out, since a view made from the bare literal would stop before that
  // zero.
  EXPECT_EQ(At(t, 0x0B9 + 144, 51),
            std::string_view("*** Keine Systemdiskette.  Boote von Festplatte.\r\n\0", 51));
  // The second message follows directly and ends at 0x1CF. The literal is split after \x81 because
  // a hex escape takes in all hex digits that follow, and the next letter, c, is one.
  EXPECT_EQ(At(t, 0x17C, 84), std::string_view("Kann nicht von Festplatte laden.\r\n"
                                               "Systemdiskette einlegen und eine Taste dr\x81"
                                               "cken.\n\r\0",
                                               84));
}

TEST(MakeBootSectorTest, For18SectorsAnd80CylindersOnlyTheSerialDiffersFromTheTemplate) {
  const Sector boot = Make(2, 18, 80, {9, 15, 30, 45});
  ExpectOnlySerialDiffers(boot);
  // Without this, a serial number simply left as in the template would pass.
  EXPECT_NE(Serial(boot), LoadLe32(BootSectorTemplate + kBootSerialLow));
}

struct Outside {
  const char* name;
  uint8_t heads, sectors_per_track, cylinders;
};

// GoogleTest finds this function by its name and prints a failing case with it instead of dumping
// its bytes.
void PrintTo(const Outside& c, std::ostream* os) { *os << c.name; }

class OutsideTableTest : public ::testing::TestWithParam<Outside> {};

// A geometry outside the table is no error: the sector keeps the template's 2 x 18 x 80 fields but
// still gets a serial number from the clock.
TEST_P(OutsideTableTest, KeepsTheTemplateGeometryWithTheSameFreshSerial) {
  const Outside& c = GetParam();
  const TimeOfDay time{17, 2, 3, 4};
  const Sector boot = Make(c.heads, c.sectors_per_track, c.cylinders, time);
  ExpectOnlySerialDiffers(boot);
  // The same time with a geometry from the table must give the same serial number, so the fallback
  // draws it no differently.
  EXPECT_EQ(Serial(boot), Serial(Make(2, 18, 80, time)));
}

// Several cases miss a row by one value: 1 x 18 x 80 only by its heads, 2 x 18 x 85 by one
// cylinder. The last two try the ends of the byte range.
INSTANTIATE_TEST_SUITE_P(
    Geometries, OutsideTableTest,
    ::testing::Values(Outside{"OneHead", 1, 18, 80}, Outside{"OneHead9x80", 1, 9, 80},
                      Outside{"ThreeHeads", 3, 21, 84}, Outside{"Cylinders85", 2, 18, 85},
                      Outside{"Cylinders79", 2, 9, 79}, Outside{"Sectors16", 2, 16, 80},
                      Outside{"Sectors0", 2, 0, 0}, Outside{"Sectors255", 2, 255, 255}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// 20 * 84 * 2 and 21 * 80 * 2 are both 3360, so the sector count cannot tell these two apart and
// the sectors per track must.
TEST(MakeBootSectorTest, TheTwo3360SectorGeometriesDifferOnlyInSectorsPerTrack) {
  const Sector a = Make(2, 20, 84, {1, 2, 3, 4});
  const Sector b = Make(2, 21, 80, {1, 2, 3, 4});
  for (const Sector* boot : {&a, &b}) {
    const Bpb bpb = ReadBpb(boot->data());
    EXPECT_EQ(bpb.total_sectors, 3360);
    EXPECT_EQ(bpb.sectors_per_fat, 10);
    EXPECT_EQ(bpb.root_entries, 224);
    EXPECT_EQ((*boot)[kBpbMedia], 0xF0);
  }
  EXPECT_EQ(ReadBpb(a.data()).sectors_per_track, 20);
  EXPECT_EQ(ReadBpb(b.data()).sectors_per_track, 21);
  // Both sectors were made at the same time, so their serial numbers agree. 20 and 21 fit in one
  // byte, so only the low byte of the field differs.
  EXPECT_EQ(Differences(a, b.data()), (std::set<int>{kBpbSectorsPerTrack}));
}

// The geometry table as published: per sectors-per-track value, the root
// entries, the media byte and the sectors per FAT at 80 to 84 cylinders.
struct PublishedRow {
  uint8_t sectors_per_track;
  uint16_t root_entries;
  uint8_t media;
  // Index 0 stands for 80 cylinders, index 4 for 84.
  std::array<uint16_t, 5> sectors_per_fat;
};
// The FAT can grow within a row: 15 sectors need 7 FAT sectors at 80 cylinders but 8 from 81 on.
constexpr PublishedRow kPublished[] = {
    {9, 112, 0xF9, {5, 5, 5, 5, 5}},       {10, 112, 0xF9, {5, 5, 5, 5, 5}},
    {15, 224, 0xF9, {7, 8, 8, 8, 8}},      {17, 224, 0xF9, {8, 8, 9, 9, 9}},
    {18, 224, 0xF0, {9, 9, 9, 9, 9}},      {20, 224, 0xF0, {10, 10, 10, 10, 10}},
    {21, 224, 0xF0, {10, 10, 10, 11, 11}},
};

// Hides the library's type of the same name within this namespace, which is why that one is
// written trax::Geometry in the tests. The pointer leads into kPublished and column indexes its
// sectors_per_fat.
struct Geometry {
  uint8_t sectors_per_track;
  uint8_t cylinders;
  const PublishedRow* published;
  int column;
};

void PrintTo(const Geometry& g, std::ostream* os) {
  *os << int{g.sectors_per_track} << " x " << int{g.cylinders};
}

// Gives 7 * 5 = 35 geometries, all of them two-headed.
std::vector<Geometry> AllGeometries() {
  std::vector<Geometry> out;
  for (const PublishedRow& row : kPublished)
    for (int column = 0; column < 5; ++column)
      out.push_back({row.sectors_per_track, static_cast<uint8_t>(80 + column), &row, column});
  return out;
}

// Smallest FAT whose 12-bit entries cover the data clusters and the two
// reserved entries, counted independently of the table.
uint16_t SmallestFat(uint32_t total_sectors, uint32_t root_entries) {
  // Holds for clusters of one sector only, where data sectors and clusters are the same number. A
  // root entry takes 32 bytes.
  const uint32_t root_sectors = root_entries * 32 / 512;
  // A larger FAT leaves fewer clusters and has room for more, so the first size that fits is the
  // smallest. For 15 x 80, 7 sectors leave 2400 - 1 - 14 - 14 = 2371 clusters, and 2373 * 3 = 7119
  // fits in 7168. For 15 x 81, 2403 * 3 = 7209 does not, so the answer is 8.
  for (uint16_t fat = 1;; ++fat) {
    const uint32_t clusters = total_sectors - 1 - 2u * fat - root_sectors;
    if ((clusters + 2) * 3 <= fat * 1024u) return fat;
  }
}

class GeometryTableTest : public ::testing::TestWithParam<Geometry> {};

TEST_P(GeometryTableTest, RowMatchesThePublishedValues) {
  const Geometry& g = GetParam();
  const Sector boot = Make(2, g.sectors_per_track, g.cylinders, {23, 59, 59, 99});
  const Bpb bpb = ReadBpb(boot.data());
  // The largest product, 21 * 84 * 2 = 3528, fits easily in 16 bits.
  const uint16_t total = static_cast<uint16_t>(g.sectors_per_track * g.cylinders * 2);
  EXPECT_EQ(bpb.total_sectors, total);
  EXPECT_EQ(bpb.root_entries, g.published->root_entries);
  EXPECT_EQ(boot[kBpbMedia], g.published->media);
  EXPECT_EQ(bpb.sectors_per_fat, g.published->sectors_per_fat[static_cast<size_t>(g.column)]);
  // Checked against the computed size too, so a typing error shared by both tables would still
  // fail.
  EXPECT_EQ(bpb.sectors_per_fat, SmallestFat(total, bpb.root_entries));
  EXPECT_EQ(bpb.sectors_per_track, g.sectors_per_track);
  EXPECT_EQ(bpb.heads, 2);

  // Nothing else moves: the geometry fields and the serial number are the
  // only bytes a row may change.
  const std::set<int> allowed = {
      kBpbRootEntries,       kBpbRootEntries + 1, kBpbTotalSectors,
      kBpbTotalSectors + 1,  kBpbMedia,           kBpbSectorsPerFat,
      kBpbSectorsPerFat + 1, kBpbSectorsPerTrack, kBpbSectorsPerTrack + 1,
      kBootSerialLow,        kBootSerialLow + 1,  kBootSerialHigh,
      kBootSerialHigh + 1};
  for (int offset : Differences(boot, BootSectorTemplate))
    EXPECT_TRUE(allowed.count(offset)) << "offset " << offset;
  // The space between the end of the second message and the signature must be written as zeros;
  // the fill from Make would show here otherwise.
  for (int offset = 0x1D0; offset < 0x1FE; ++offset)
    EXPECT_EQ(boot[static_cast<size_t>(offset)], 0) << "offset " << offset;
  // The signature 0x55 0xAA in the last two bytes marks a sector as bootable for a PC's BIOS.
  EXPECT_EQ(boot[0x1FE], 0x55);
  EXPECT_EQ(boot[0x1FF], 0xAA);

  // The sector above could be right while the lookup fails, so the row itself is fetched as well.
  const DiskFormat* row =
      FindFormatOfGeometry(trax::Geometry::OfCylinders(g.cylinders, 2, g.sectors_per_track));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(TotalSectors(*row), total);
}

INSTANTIATE_TEST_SUITE_P(AllRows, GeometryTableTest, ::testing::ValuesIn(AllGeometries()),
                         [](const auto& param_info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique; "18x80" meets both.
                           return std::to_string(param_info.param.sectors_per_track) + "x" +
                                  std::to_string(param_info.param.cylinders);
                         });

// The PC's standard formats besides 720 KB, 1.2 MB and 1.44 MB, with their
// own cluster sizes and heads.
struct StandardFormat {
  uint8_t heads, sectors_per_track, cylinders, sectors_per_cluster;
  uint16_t root_entries;
  uint8_t media;
  uint16_t sectors_per_fat;
};
// Kept apart from kPublished because heads and cluster sizes vary here, which neither that table's
// form nor SmallestFat allows for.
constexpr StandardFormat kStandard[] = {
    {1, 8, 40, 1, 64, 0xFE, 1},    // 160 KB
    {1, 9, 40, 1, 64, 0xFC, 2},    // 180 KB
    {2, 8, 40, 2, 112, 0xFF, 1},   // 320 KB
    {2, 9, 40, 2, 112, 0xFD, 2},   // 360 KB
    {2, 36, 80, 2, 240, 0xF0, 9},  // 2880 KB
};

TEST(GeometryTableTest, StandardFormatsWithTheirOwnClustersHeadsAndMedia) {
  for (const StandardFormat& s : kStandard) {
    SCOPED_TRACE(std::to_string(s.heads) + "x" + std::to_string(s.sectors_per_track) + "x" +
                 std::to_string(s.cylinders));
    const Sector boot = Make(s.heads, s.sectors_per_track, s.cylinders, {1, 2, 3, 4});
    const Bpb bpb = ReadBpb(boot.data());
    const auto total = static_cast<uint16_t>(s.heads * s.sectors_per_track * s.cylinders);
    EXPECT_EQ(bpb.bytes_per_sector, 512);
    EXPECT_EQ(bpb.sectors_per_cluster, s.sectors_per_cluster);
    EXPECT_EQ(bpb.reserved_sectors, 1);
    EXPECT_EQ(bpb.fat_count, 2);
    EXPECT_EQ(bpb.root_entries, s.root_entries);
    EXPECT_EQ(bpb.total_sectors, total);
    EXPECT_EQ(boot[kBpbMedia], s.media);
    EXPECT_EQ(bpb.sectors_per_fat, s.sectors_per_fat);
    EXPECT_EQ(bpb.sectors_per_track, s.sectors_per_track);
    EXPECT_EQ(bpb.heads, s.heads);
    // The FAT covers every cluster, counted independently of the table.
    const uint32_t data_sectors = total - 1u - 2u * s.sectors_per_fat - s.root_entries * 32u / 512;
    // Clusters can hold two sectors here, hence the division. For 360 KB, 708 data sectors make
    // 354 clusters, and 356 * 3 = 1068 is within 2 * 1024.
    EXPECT_LE((data_sectors / s.sectors_per_cluster + 2) * 3, s.sectors_per_fat * 1024u);
    // The boot program is the same as on every other new image.
    EXPECT_TRUE(std::equal(boot.begin() + 0x3E, boot.end(), BootSectorTemplate + 0x3E));
  }
}

TEST(GeometryTableTest, HasExactlyTheFortyGeometries) {
  // The 35 geometries of kPublished and the 5 of kStandard.
  EXPECT_EQ(DiskFormats().size(), 40u);
  std::set<std::array<int, 3>> geometries;
  for (const DiskFormat& row : DiskFormats()) {
    geometries.insert(
        {row.geometry.heads, row.geometry.sectors_per_track, row.geometry.Cylinders()});
  }
  // The set drops duplicates, so 40 entries mean 40 different rows. As the loops below find all 40
  // expected geometries in it, there is no room for another.
  EXPECT_EQ(geometries.size(), 40u);
  for (const Geometry& g : AllGeometries())
    EXPECT_TRUE(geometries.count({2, g.sectors_per_track, g.cylinders}));
  for (const StandardFormat& s : kStandard)
    EXPECT_TRUE(geometries.count({s.heads, s.sectors_per_track, s.cylinders}));
}

TEST(SerialNumberTest, HalvesNeverReach0xFFFFAndSpreadOverTheRange) {
  // One hour of hundredths: about 22 raw draws of 0xFFFF are expected, so a
  // generator that let them through would be caught.
  uint16_t low_min = 0xFFFF, low_max = 0, high_min = 0xFFFF, high_max = 0;
  std::set<uint32_t> serials;
  testing::FakeClock clock;
  Sector boot;
  // The hour stays fixed, which gives 60 * 60 * 100 = 360000 different times. They are the same on
  // each run, so the result does not vary.
  for (int minute = 0; minute < 60; ++minute)
    for (int second = 0; second < 60; ++second)
      for (int hundredths = 0; hundredths < 100; ++hundredths) {
        clock.time = {13, static_cast<uint8_t>(minute), static_cast<uint8_t>(second),
                      static_cast<uint8_t>(hundredths)};
        MakeBootSector(boot.data(), trax::Geometry::OfCylinders(80, 2, 18), clock);
        const uint16_t low = LoadLe16(boot.data() + kBootSerialLow);
        const uint16_t high = LoadLe16(boot.data() + kBootSerialHigh);
        ASSERT_NE(low, 0xFFFF) << minute << ":" << second << "." << hundredths;
        ASSERT_NE(high, 0xFFFF) << minute << ":" << second << "." << hundredths;
        low_min = std::min(low_min, low);
        low_max = std::max(low_max, low);
        high_min = std::min(high_min, high);
        high_max = std::max(high_max, high);
        serials.insert(Serial(boot));
      }
  // With 0xFFFF ruled out, the largest value is 65534. Both limits therefore ask for a hit among
  // the 16 outermost values, where an even spread would put about 88 of the 360000 draws.
  EXPECT_LT(low_min, 16);
  EXPECT_GT(low_max, 65518);
  EXPECT_LT(high_min, 16);
  EXPECT_GT(high_max, 65518);
  // 360000 draws of 32 bits collide about 15 times.
  EXPECT_GT(serials.size(), 360000u - 100u);
}

TEST(SerialNumberTest, TheSameTimeOfDayGivesTheSameSerialAndEachFieldCounts) {
  const TimeOfDay base{10, 20, 30, 40};
  const uint32_t serial = Serial(Make(2, 18, 80, base));
  // Another geometry at the same time must not change the serial number.
  EXPECT_EQ(Serial(Make(2, 9, 80, base)), serial);
  EXPECT_EQ(Serial(Make(2, 18, 80, base)), serial);

  // Each step starts again from base, so a changed serial number can come only from the one field
  // altered.
  TimeOfDay t = base;
  t.hour = 11;
  EXPECT_NE(Serial(Make(2, 18, 80, t)), serial);
  t = base;
  t.minute = 21;
  EXPECT_NE(Serial(Make(2, 18, 80, t)), serial);
  t = base;
  t.second = 31;
  EXPECT_NE(Serial(Make(2, 18, 80, t)), serial);
  t = base;
  t.hundredths = 41;
  EXPECT_NE(Serial(Make(2, 18, 80, t)), serial);
}

TEST(SerialNumberTest, TheClockIsReadAfreshOnEveryCall) {
  testing::FakeClock clock;
  Sector first, second, third;
  clock.time = {8, 0, 0, 0};
  MakeBootSector(first.data(), trax::Geometry::OfCylinders(80, 2, 18), clock);
  clock.time = {8, 0, 0, 1};
  MakeBootSector(second.data(), trax::Geometry::OfCylinders(80, 2, 18), clock);
  clock.time = {8, 0, 0, 0};
  MakeBootSector(third.data(), trax::Geometry::OfCylinders(80, 2, 18), clock);
  // Exactly one reading for each sector made.
  EXPECT_EQ(clock.time_reads, 3);
  EXPECT_NE(Serial(first), Serial(second));
  // The third sector repeats the first one's time after a different call in between, so equal
  // serial numbers show that nothing is carried over from call to call.
  EXPECT_EQ(Serial(first), Serial(third));
}

}  // namespace
}  // namespace trax
