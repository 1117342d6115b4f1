#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/disk_image.h"
#include "support/compressed_fixture.h"
#include "support/fake_clock.h"
#include "support/fake_file_system.h"
#include "support/image_fixture.h"
#include "util/le.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

const char kName[] = "/fake/disk.cmp";

// A small disk: 4 track sides of `spt` sectors, FATs and root directory in
// side 0, so any sectors per track from 8 to 43 makes a usable boot sector.
Geometry SmallDisk(uint16_t spt) {
  Geometry g;
  g.sectors_per_fat = 1;
  g.root_entries = 16;
  g.sectors_per_track = spt;
  g.total_sectors = static_cast<uint16_t>(spt * 4);
  return g;
}

// 84 cylinders on two heads of 9 sectors: every one of the 168 track sides.
Geometry FullTableDisk() {
  Geometry g = Floppy720();
  g.total_sectors = 168 * 9;
  return g;
}

class CompressedFormatTest : public ::testing::Test {
 protected:
  std::unique_ptr<DiskImageDir> OpenFile(const Bytes& bytes, uint16_t mode = kOpenRead) {
    files.AddFile(kName, bytes);
    auto image = std::make_unique<DiskImageDir>(files, heap, clock);
    uint16_t size_kb = 1440;
    image->Init(kName, mode, size_kb);
    return image;
  }
  // Selects every track side and checks its bytes against the raw image.
  void ExpectSides(DiskImage& image, const Bytes& raw, uint16_t track_size) {
    const int sides = static_cast<int>(raw.size() / track_size);
    for (int n = 0; n < sides; ++n) {
      image.SelectTrack(static_cast<int16_t>(n));
      ASSERT_EQ(image.Status, 0) << "side " << n;
      ASSERT_EQ(image.CachedTrack, n);
      ASSERT_TRUE(std::equal(image.TrackBuffer, image.TrackBuffer + track_size,
                             raw.begin() + static_cast<std::ptrdiff_t>(n * track_size)))
          << "side " << n;
    }
  }

  FakeFileSystem files;
  ScriptedHeap heap;
  FakeClock clock;
};

struct HeaderCase {
  const char* name;
  std::function<void(CompressedFile&)> bend;
  uint16_t spt;  // of the disk and the header
  bool compressed;
};

const HeaderCase kHeaderCases[] = {
    {"last_cylinder_39", [](CompressedFile& f) { f.last_cylinder = 39; }, 9, true},
    {"last_cylinder_83", [](CompressedFile& f) { f.last_cylinder = 83; }, 9, true},
    {"last_cylinder_38", [](CompressedFile& f) { f.last_cylinder = 38; }, 9, false},
    {"last_cylinder_84", [](CompressedFile& f) { f.last_cylinder = 84; }, 9, false},
    {"short_last_cylinder_39", [](CompressedFile& f) { f.revision = 22, f.last_cylinder = 39; }, 9,
     true},
    {"short_last_cylinder_83", [](CompressedFile& f) { f.revision = 22, f.last_cylinder = 83; }, 9,
     true},
    {"short_last_cylinder_38", [](CompressedFile& f) { f.revision = 22, f.last_cylinder = 38; }, 9,
     false},
    {"short_last_cylinder_84", [](CompressedFile& f) { f.revision = 22, f.last_cylinder = 84; }, 9,
     false},
    {"sectors_per_track_8", [](CompressedFile&) {}, 8, true},
    {"sectors_per_track_43", [](CompressedFile&) {}, 43, true},
    {"sectors_per_track_7", [](CompressedFile& f) { f.sectors_per_track = 7; }, 8, false},
    {"sectors_per_track_44", [](CompressedFile& f) { f.sectors_per_track = 44; }, 43, false},
    {"marker_with_revision_22", [](CompressedFile& f) { f.revision = 22; }, 9, false},
    {"text_length_11", [](CompressedFile& f) { f.text = "ELF ZEICHEN"; }, 9, true},
    {"text_length_12", [](CompressedFile& f) { f.text = "ZWOELF ZEICH"; }, 9, false},
    {"revision_255", [](CompressedFile& f) { f.revision = 255; }, 9, true},
};

class HeaderRangeTest : public CompressedFormatTest,
                        public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(HeaderRangeTest, DecidesWhetherTheFileIsCompressed) {
  const HeaderCase& c = GetParam();
  const Geometry g = SmallDisk(c.spt);
  const Bytes disk = DiskFor(g);
  CompressedFile file = CompressDisk(disk, c.spt, 24);
  c.bend(file);
  Bytes bytes = file.Bytes();
  if (std::string(c.name) == "marker_with_revision_22") {
    // The short header's writer would not put the marker first: force it.
    bytes = CompressDisk(disk, c.spt, 24).Bytes();
    bytes[1] = 22;
  }
  auto image = OpenFile(bytes);
  if (c.compressed) {
    ASSERT_EQ(image->Status, 0);
    EXPECT_EQ(image->ImageKind, kKindCompressed);
    ExpectSides(*image, disk, static_cast<uint16_t>(c.spt * 512));
  } else {
    // Neither compressed nor raw (the coded boot sector is nowhere whole).
    EXPECT_EQ(image->Status, -2);
    EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
  }
  image->Done();
}

INSTANTIATE_TEST_SUITE_P(Bounds, HeaderRangeTest, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase>& row) {
                           return std::string(row.param.name);
                         });

// The three header forms: where the data begin, what the header holds, and
// which track sides the map can name.
TEST_F(CompressedFormatTest, HeaderFormsAndTheirDataOffsets) {
  const Geometry g = FullTableDisk();
  const Bytes disk = DiskFor(g);
  const struct {
    uint8_t revision;
    int32_t first_data;
  } forms[] = {{22, 166 + 2}, {23, 180 + 2}, {24, 184 + 2}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.revision);
    CompressedFile file = CompressDisk(disk, 9, form.revision);
    file.text = "ABC";
    file.last_cylinder = 83;
    auto image = OpenFile(file.Bytes());
    ASSERT_EQ(image->Status, 0);
    EXPECT_EQ(image->ImageKind, kKindCompressed);
    EXPECT_EQ(image->CompressedHeader.Revision, form.revision);
    EXPECT_EQ(image->CompressedHeader.TextLength, form.revision == 22 ? 0 : 3);
    EXPECT_EQ(image->CompressedHeader.LastCylinder, 83);
    EXPECT_EQ(image->CompressedHeader.SectorsPerTrack, 9);
    EXPECT_EQ(image->TrackTable[0].Position, form.first_data);
    EXPECT_EQ(image->TrackTable[0].Size, file.stored[0].size());
    // Opening located what the FATs and root directory needed (the root
    // directory ends in side 1); the rest waits.
    EXPECT_EQ(image->TrackTable[1].Position,
              form.first_data + static_cast<int32_t>(file.stored[0].size()) + 2);
    for (int n = 2; n < kTrackSides; ++n) {
      ASSERT_EQ(image->TrackTable[n].Position, -1) << n;
      ASSERT_EQ(image->TrackTable[n].Size, 0) << n;
    }
    // Sides 164 to 167 have no map entry before revision 24: 0xF6 bytes.
    ExpectSides(*image, ExpectedRaw(disk, 9, form.revision), 4608);
    EXPECT_EQ(image->CompressedHeader.TrackMap[164], form.revision >= 24 ? 1 : 0);
    image->Done();
    EXPECT_EQ(image->Status, 0);
    EXPECT_EQ(files.writes, 0u);
  }
}

// Sides the map leaves out take no room and read as 0xF6; side 0 is read
// though its map entry is 0 (the fixture never sets it).
TEST_F(CompressedFormatTest, SidesNotStoredReadAsF6) {
  const Bytes disk = DiskFor(Floppy720());
  const std::vector<int> omitted = {1, 2, 50, 158, 159};
  CompressedFile file = CompressDisk(disk, 9, 24, omitted);
  ASSERT_EQ(file.map[0], 0);
  auto image = OpenFile(file.Bytes());
  ASSERT_EQ(image->Status, 0);
  ExpectSides(*image, ExpectedRaw(disk, 9, 24, omitted), 4608);
  // A side not stored lies where the next stored side's length begins.
  EXPECT_EQ(image->TrackTable[1].Size, 0);
  EXPECT_EQ(image->TrackTable[1].Position, image->TrackTable[3].Position - 2);
  EXPECT_EQ(image->TrackTable[159].Position, static_cast<int32_t>(file.Bytes().size()));
}

// Side 100 of an image that stores sides up to 79: 0xF6, found by seeking
// alone, with no read of anything after the last stored side.
TEST_F(CompressedFormatTest, SideBeyondTheLastStoredOneReadsNothingAfterIt) {
  const Bytes disk = DiskFor(Floppy720());
  std::vector<int> omitted;
  for (int n = 80; n < 160; ++n) omitted.push_back(n);
  const Bytes bytes = CompressDisk(disk, 9, 24, omitted).Bytes();
  auto image = OpenFile(bytes);
  ASSERT_EQ(image->Status, 0);
  image->SelectTrack(79);
  ASSERT_EQ(image->Status, 0);
  const uint32_t reads_before = files.reads;
  image->SelectTrack(100);
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(files.reads, reads_before);
  EXPECT_EQ(Bytes(image->TrackBuffer, image->TrackBuffer + 4608), Bytes(4608, 0xF6));
  for (int n = 80; n <= 100; ++n) {
    EXPECT_EQ(image->TrackTable[n].Position, static_cast<int32_t>(bytes.size())) << n;
    EXPECT_EQ(image->TrackTable[n].Size, 0) << n;
  }
  EXPECT_EQ(image->TrackTable[101].Position, -1);
}

// Side 3 of a 720 KB image replaced by bent run-length data: how it reads.
struct SideCase {
  const char* name;
  std::function<void(Bytes&)> bend;  // the side's stored run-length data
  int16_t status;
  int16_t info;
};

const SideCase kSideCases[] = {
    {"leftover_input_ignored",
     [](Bytes& d) {
       d.insert(d.end(), {d[0], 1, 255, 9, 9});
     },
     0, 0},
    {"one_byte_short", [](Bytes& d) { d.pop_back(); }, -1, kErrInvalidImage},
    {"last_run_overshoots",
     [](Bytes& d) {
       d.back() = d[0], d.insert(d.end(), {7, 2});
     },
     -1, kErrInvalidImage},
    {"stored_length_1", [](Bytes& d) { d.resize(1); }, -1, kErrInvalidImage},
    {"triple_cut_off", [](Bytes& d) { d.pop_back(), d.push_back(d[0]); }, -1, kErrInvalidImage},
    {"length_32769", [](Bytes& d) { d.resize(32769, 0x11); }, -1, kErrInvalidImage},
    {"length_32768_of_literals", [](Bytes& d) { d.resize(32768, 0x11); }, 0, 0},
    {"map_entry_set_length_0", [](Bytes& d) { d.clear(); }, 0, 0},
};

class BentSideTest : public CompressedFormatTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(BentSideTest, ReadsOrIsRefused) {
  const SideCase& c = GetParam();
  Bytes disk = DiskFor(Floppy720());
  CompressedFile file = CompressDisk(disk, 9, 24);
  // Side 3 as plain literals whose last one is 7, with an escape byte that
  // occurs nowhere in the side.
  Bytes side(4608);
  for (size_t i = 0; i < side.size(); ++i) side[i] = static_cast<uint8_t>(0x20 + i % 3);
  side.back() = 7;
  std::copy(side.begin(), side.end(), disk.begin() + 3 * 4608);
  file.stored[3] = LiteralRunLength(side, 0xE5);
  ASSERT_EQ(file.stored[3].size(), 4609u);
  c.bend(file.stored[3]);
  auto image = OpenFile(file.Bytes());
  ASSERT_EQ(image->Status, 0);
  image->SelectTrack(2);
  image->SelectTrack(3);
  EXPECT_EQ(image->Status, c.status);
  EXPECT_EQ(image->ErrorInfo, c.info);
  if (c.status != 0) {
    EXPECT_EQ(image->CachedTrack, 2);
    return;
  }
  const Bytes expected = file.stored[3].empty() ? Bytes(4608, 0xF6) : side;
  EXPECT_EQ(Bytes(image->TrackBuffer, image->TrackBuffer + 4608), expected);
  // The sides behind it are found where the bent length says.
  image->SelectTrack(4);
  EXPECT_EQ(image->Status, 0);
  EXPECT_TRUE(std::equal(image->TrackBuffer, image->TrackBuffer + 4608, disk.begin() + 4 * 4608));
}

INSTANTIATE_TEST_SUITE_P(Cases, BentSideTest, ::testing::ValuesIn(kSideCases),
                         [](const ::testing::TestParamInfo<SideCase>& row) {
                           return std::string(row.param.name);
                         });

// Side 0 bent so that the image cannot be opened as compressed; nothing in
// it is a boot sector at any offset either, so it is no image at all.
TEST_F(CompressedFormatTest, SideZeroThatCannotBeReadMakesTheFileNotCompressed) {
  const Bytes disk = DiskFor(Floppy720());
  const struct {
    const char* name;
    std::function<void(CompressedFile&)> bend;
  } cases[] = {
      {"stored length above 32768", [](CompressedFile& f) { f.stored[0].resize(32769, 0x11); }},
      {"stored length 0", [](CompressedFile& f) { f.stored[0].clear(); }},
      {"one byte short", [](CompressedFile& f) { f.stored[0].pop_back(); }},
      {"header sectors disagree with the boot sector",
       [](CompressedFile& f) { f.sectors_per_track = 18; }},
      {"boot sector fails the tests",
       [](CompressedFile& f) { f.stored[0] = {0xE5, 0xE5, 0, 255, 0xE5, 0, 255}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CompressedFile file = CompressDisk(disk, 9, 24);
    c.bend(file);
    auto image = OpenFile(file.Bytes());
    EXPECT_EQ(image->Status, -2);
    EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
    EXPECT_NE(image->ImageKind, kKindCompressed);
    image->Done();
  }
}

// The header may disagree in sectors per track as long as a side has the
// same size both ways: 9 sectors of 1024 bytes decode as 18 of 512.
TEST_F(CompressedFormatTest, SidesOfEqualSizeAreTakenWhateverTheSectorSize) {
  Geometry g = Floppy720();
  g.bytes_per_sector = 1024;
  g.total_sectors = 720;
  const Bytes disk = DiskFor(g);
  auto image = OpenFile(CompressDisk(disk, 18, 24).Bytes());
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->ImageKind, kKindCompressed);
  EXPECT_EQ(image->TrackSize(), 9216);
  ExpectSides(*image, disk, 9216);
}

TEST_F(CompressedFormatTest, DifferingFatCopiesEndOpeningAsCompressed) {
  Bytes disk = DiskFor(Floppy720());
  disk[FatCopyAt(Floppy720(), 1) + 100] ^= 1;
  auto image = OpenFile(CompressDisk(disk, 9, 24).Bytes());
  EXPECT_EQ(image->Status, -2);
  EXPECT_EQ(image->ErrorInfo, kErrInvalidFats);
  EXPECT_EQ(image->ImageKind, kKindCompressed);
}

TEST_F(CompressedFormatTest, FileEndingInsideALengthIsAShortRead) {
  const Bytes disk = DiskFor(Floppy720());
  const CompressedFile file = CompressDisk(disk, 9, 24);
  Bytes bytes = file.Bytes();
  size_t side_5 = file.DataOffset();
  for (int n = 0; n < 5; ++n) side_5 += 2 + file.stored[static_cast<size_t>(n)].size();
  bytes.resize(side_5 + 1);
  auto image = OpenFile(bytes);
  ASSERT_EQ(image->Status, 0);
  image->SelectTrack(4);
  ASSERT_EQ(image->Status, 0);
  image->SelectTrack(5);
  EXPECT_EQ(image->Status, -3);
  EXPECT_EQ(image->ErrorInfo, static_cast<int16_t>(kErrNoCode));
  EXPECT_EQ(image->CachedTrack, 4);
}

TEST_F(CompressedFormatTest, NoMemoryForDecodingIsRecorded) {
  auto image = OpenFile(CompressDisk(DiskFor(Floppy720()), 9, 24).Bytes());
  ASSERT_EQ(image->Status, 0);
  const int32_t free_before = heap.TotalFree();
  heap.refuse = {heap.takes + 1};
  image->SelectTrack(7);
  EXPECT_EQ(image->Status, -1);
  EXPECT_EQ(image->ErrorInfo, kErrNoMemory);
  EXPECT_EQ(heap.TotalFree(), free_before);
}

// A compressed file whose header is out of range, with side 0 stored as
// plain literals: the boot sector search finds side 0 behind the header and
// the file is taken as a raw image.
TEST_F(CompressedFormatTest, BadHeaderWithLiteralSideZeroIsRawBehindAHeader) {
  const Geometry g = Floppy360();
  Bytes disk = DiskFor(g);
  // No byte 0xE5 anywhere, so side 0 codes as literals alone.
  for (uint8_t& b : disk) b = b == 0xE5 ? 0xE4 : b;
  CompressedFile file = CompressDisk(disk, 9, 22);
  file.stored[0] = LiteralRunLength(Bytes(disk.begin(), disk.begin() + 4608), 0xE5);
  ASSERT_EQ(file.stored[0].size(), 1u + 4608u);  // literals need 1 + sides bytes

  auto compressed = OpenFile(file.Bytes());
  ASSERT_EQ(compressed->Status, 0);
  EXPECT_EQ(compressed->ImageKind, kKindCompressed);
  compressed->Done();

  file.last_cylinder = 38;
  auto raw = OpenFile(file.Bytes());
  ASSERT_EQ(raw->Status, 0);
  EXPECT_EQ(raw->DataOffset, 166 + 2 + 1);
  EXPECT_EQ(raw->ImageKind, kKindRaw);
  EXPECT_EQ(raw->TrailingBytes, static_cast<int32_t>(file.Bytes().size() - 169 - disk.size()));
}

}  // namespace
}  // namespace trax::testing
