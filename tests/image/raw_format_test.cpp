#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/bpb.h"
#include "support/fake_file_system.h"
#include "support/image_test_base.h"
#include "util/le.h"

namespace trax::testing {
namespace {

using RawFormatTest = ImageTest;

std::vector<uint8_t> WithHeader(size_t header_bytes, std::vector<uint8_t> disk) {
  std::vector<uint8_t> file(header_bytes, 0);
  file.insert(file.end(), disk.begin(), disk.end());
  return file;
}

TEST_F(RawFormatTest, FloppyImageGetsItsTrackTable) {
  auto image = OpenBytes(DiskFor(Floppy1440()));
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->DataOffset, 0);
  EXPECT_EQ(image->ImageKind, kKindRaw);
  EXPECT_EQ(image->TrailingBytes, 0);
  EXPECT_EQ(image->TrackSize(), 9216);
  EXPECT_EQ(image->TrackCount(), 160);
  for (int n = 0; n < 160; ++n) {
    EXPECT_EQ(image->TrackTable[n].Position, n * 9216) << n;
    EXPECT_EQ(image->TrackTable[n].Size, 9216) << n;
  }
  for (int n = 160; n < kTrackSides; ++n) {
    EXPECT_EQ(image->TrackTable[n].Position, 1474560) << n;
    EXPECT_EQ(image->TrackTable[n].Size, 0) << n;
  }
}

TEST_F(RawFormatTest, HeaderTrailingBytesAndShortFile) {
  struct Case {
    const char* name;
    size_t header;
    int trailing;  // bytes appended; -1 cuts the last byte off
    int32_t offset;
    int16_t kind;
    int32_t trailing_bytes;
  };
  const Case cases[] = {
      {"header of 100", 100, 0, 100, kKindRaw, 0},
      {"three bytes appended", 0, 3, 0, kKindRaw, 3},
      {"last byte cut off", 0, -1, 0, kKindRawShort, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = WithHeader(c.header, DiskFor(Floppy1440()));
    if (c.trailing < 0) file.pop_back();
    file.resize(file.size() + static_cast<size_t>(c.trailing > 0 ? c.trailing : 0), 0x5A);
    auto image = OpenBytes(file);
    ASSERT_EQ(image->Status, 0);
    EXPECT_EQ(image->DataOffset, c.offset);
    EXPECT_EQ(image->ImageKind, c.kind);
    EXPECT_EQ(image->TrailingBytes, c.trailing_bytes);
    EXPECT_EQ(image->TrackTable[0].Position, c.offset);
    EXPECT_EQ(image->TrackTable[1].Position, c.offset + 9216);
    EXPECT_EQ(image->TrackTable[159].Position, c.offset + 1465344);
    EXPECT_EQ(image->TrackTable[159].Size, 9216);
    EXPECT_EQ(image->TrackTable[160].Position, static_cast<int32_t>(file.size()));
    image->Done();
  }
}

TEST_F(RawFormatTest, HeaderOfTenThousandIsFoundTenThousandAndOneIsNot) {
  auto found = OpenBytes(WithHeader(10000, DiskFor(Floppy360())));
  EXPECT_EQ(found->Status, 0);
  EXPECT_EQ(found->DataOffset, 10000);
  EXPECT_EQ(found->TrackTable[0].Position, 10000);
  found->Done();

  auto missed = OpenBytes(WithHeader(10001, DiskFor(Floppy360())));
  EXPECT_EQ(missed->Status, -2);
  EXPECT_EQ(missed->ErrorInfo, kErrInvalidImage);
}

TEST_F(RawFormatTest, FilesOfZerosEndWithTheLastCandidatesFailure) {
  auto short_file = OpenBytes(std::vector<uint8_t>(5000, 0));
  EXPECT_EQ(short_file->Status, -3);
  EXPECT_EQ(static_cast<uint16_t>(short_file->ErrorInfo), 60000);
  short_file->Done();

  auto long_file = OpenBytes(std::vector<uint8_t>(20000, 0));
  EXPECT_EQ(long_file->Status, -2);
  EXPECT_EQ(long_file->ErrorInfo, kErrInvalidImage);
}

TEST_F(RawFormatTest, FalseCandidateBeforeTheBootSectorDoesNotSpoilTheFats) {
  // The header begins with a copy of the boot sector, so offset 0 passes the
  // boot sector tests; its FAT copies (shifted by the header) disagree. The
  // real boot sector behind the header must still be found with its FATs.
  // Both FAT copies of the 720 KB disk lie in track side 0, so the false
  // candidate leaves side 0 of its own layout in the cache.
  Geometry g = Floppy720();
  std::vector<uint8_t> disk = DiskFor(g);
  std::vector<uint8_t> file = WithHeader(100, disk);
  std::vector<uint8_t> boot = BootSectorFor(g);
  std::copy(boot.begin(), boot.begin() + 100, file.begin());
  auto image = OpenBytes(file);
  ASSERT_EQ(image->Status, 0);
  EXPECT_EQ(image->DataOffset, 100);
  EXPECT_TRUE(std::equal(image->FatBuffer, image->FatBuffer + 1536, disk.begin() + 512));
}

// The search behind a header, through the fake file system so its reads are
// counted. Before the search come the compressed check and offset 0 (2
// reads, 3 when offset 0 passes the boot sector tests and its FATs are
// read). The search reads the file's first 10512 bytes once; each offset
// that passes the tests costs its boot sector and its FAT copies (2 reads)
// and the one taken is tried again, then the root directory follows (1).
// Offsets the read of the start did not cover (a shorter file, a failed
// read) cost one read each, as before. With one read per offset the same
// images made 1007, 10005, 10003, 109, 10003, 10003 and 1007 reads and
// ended exactly so.
struct SearchCase {
  const char* name;
  std::vector<uint8_t> file;
  uint32_t fail_read_at;  // 0 = none; 3 = the search's read of the start
  int16_t status;
  uint16_t error_info;
  int32_t offset;  // where the search ended
  uint32_t reads;
};

std::vector<uint8_t> FalseCandidateAtZero() {
  // A copy of the 720 KB boot sector at offset 0 passes the boot sector
  // tests; its FAT copies, shifted by the header, disagree.
  std::vector<uint8_t> file = WithHeader(100, DiskFor(Floppy720()));
  const std::vector<uint8_t> boot = BootSectorFor(Floppy720());
  std::copy(boot.begin(), boot.begin() + 100, file.begin());
  return file;
}

TEST(BootSectorSearchTest, FindsWhatOneReadPerOffsetFoundWithOneReadOfTheStart) {
  const SearchCase cases[] = {
      {"header of 1000", WithHeader(1000, DiskFor(Floppy360())), 0, 0, 0, 1000, 2 + 1 + 2 + 2 + 1},
      {"header of 10000", WithHeader(10000, DiskFor(Floppy360())), 0, 0, 0, 10000, 2 + 1 + 2 + 1},
      {"header of 10001", WithHeader(10001, DiskFor(Floppy360())), 0, -2, 65535, 10000, 2 + 1 + 1},
      {"false candidate at 0", FalseCandidateAtZero(), 0, 0, 0, 100, 3 + 1 + 2 + 2 + 2 + 1},
      {"20000 zero bytes", std::vector<uint8_t>(20000, 0), 0, -2, 65535, 10000, 2 + 1 + 1},
      // Offsets 4489 to 10000 lie past what was read.
      {"5000 zero bytes", std::vector<uint8_t>(5000, 0), 0, -3, 60000, 10000, 2 + 1 + 5512},
      // Offsets 0 to 999 read one by one, then as a found header.
      {"read of the start fails", WithHeader(1000, DiskFor(Floppy360())), 3, 0, 0, 1000,
       2 + 1 + 1000 + 2 + 2 + 1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileSystem files;
    ScriptedHeap heap;
    FakeClock clock;
    files.AddFile("disk.img", c.file);
    files.fail_read = {c.fail_read_at, 30};
    DiskImageDir image(files, heap, clock);
    uint16_t size_kb = 1440;
    image.Init("disk.img", kOpenRead, size_kb);
    EXPECT_EQ(image.Status, c.status);
    EXPECT_EQ(static_cast<uint16_t>(image.ErrorInfo), c.error_info);
    EXPECT_EQ(image.DataOffset, c.offset);
    EXPECT_EQ(files.reads, c.reads);
    if (c.status == 0) {
      EXPECT_EQ(image.TrackTable[0].Position, c.offset);
      EXPECT_TRUE(std::equal(image.BootSector, image.BootSector + 512, c.file.begin() + c.offset));
    }
    image.Done();
  }
}

// One boot sector field changed from a 360 KB disk, and whether the image is
// still taken. The rows beyond the recognition tests are the container's own
// limits: a track side over 32768 bytes, more than 168 track sides, a root
// directory over 16384 bytes, FAT copies past disk byte 65535, and 16-bit
// products that would wrap.
struct FieldCase {
  const char* name;
  void (*change)(Geometry&);
  bool passes;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class BootSectorFieldTest : public RawFormatTest,
                            public ::testing::WithParamInterface<FieldCase> {};

TEST_P(BootSectorFieldTest, IsTakenOrRefused) {
  Geometry g = Floppy360();
  GetParam().change(g);
  std::vector<uint8_t> file = DiskFor(g);
  // Long enough that a refusal is the search's own verdict, not a short read.
  if (file.size() < 10512) file.resize(10512, 0);
  auto image = OpenBytes(file);
  if (GetParam().passes) {
    EXPECT_EQ(image->Status, 0);
    EXPECT_EQ(image->DataOffset, 0);
  } else {
    EXPECT_EQ(image->Status, -2);
    EXPECT_EQ(image->ErrorInfo, kErrInvalidImage);
  }
}

const FieldCase kFieldCases[] = {
    {"Unchanged", [](Geometry&) {}, true},
    {"BytesPerSector0", [](Geometry& g) { g.bytes_per_sector = 0; }, false},
    {"BytesPerSector520", [](Geometry& g) { g.bytes_per_sector = 520; }, false},
    {"BytesPerSector128", [](Geometry& g) { g.bytes_per_sector = 128; }, true},
    {"SectorsPerTrack7", [](Geometry& g) { g.sectors_per_track = 7; }, false},
    {"SectorsPerTrack8", [](Geometry& g) { g.sectors_per_track = 8; }, true},
    {"SectorsPerTrack43", [](Geometry& g) { g.sectors_per_track = 43; }, true},
    {"SectorsPerTrack44", [](Geometry& g) { g.sectors_per_track = 44; }, false},
    {"Heads0", [](Geometry& g) { g.heads = 0; }, false},
    {"Heads1", [](Geometry& g) { g.heads = 1; }, true},
    {"Heads3", [](Geometry& g) { g.heads = 3; }, false},
    {"TotalBelowSectorsPerTrack", [](Geometry& g) { g.total_sectors = 8; }, false},
    {"TotalEqualsSectorsPerTrack", [](Geometry& g) { g.total_sectors = 9; }, true},
    {"SectorsPerCluster0", [](Geometry& g) { g.sectors_per_cluster = 0; }, false},
    {"ReservedSectors0", [](Geometry& g) { g.reserved_sectors = 0; }, false},
    {"FatCount0", [](Geometry& g) { g.fat_count = 0; }, false},
    {"RootEntries0", [](Geometry& g) { g.root_entries = 0; }, false},
    {"SectorsPerFat0", [](Geometry& g) { g.sectors_per_fat = 0; }, false},
    {"Media0", [](Geometry& g) { g.media = 0; }, true},
    // Track side of 8 x 4096 = 32768 bytes fits the cache; 9 x 4096 does not,
    // and 8 x 8192 = 65536 would wrap to a track size of 0.
    {"TrackOf32768",
     [](Geometry& g) { g.bytes_per_sector = 4096, g.sectors_per_track = 8, g.total_sectors = 64; },
     true},
    {"TrackOf36864",
     [](Geometry& g) { g.bytes_per_sector = 4096, g.sectors_per_track = 9, g.total_sectors = 72; },
     false},
    {"TrackOf65536",
     [](Geometry& g) { g.bytes_per_sector = 8192, g.sectors_per_track = 8, g.total_sectors = 16; },
     false},
    {"TrackAtTheTestsUpperEnd",
     [](Geometry& g) {
       g.bytes_per_sector = 65408, g.sectors_per_track = 43, g.total_sectors = 43;
     },
     false},
    {"TrackSides168", [](Geometry& g) { g.total_sectors = 168 * 9 + 8; }, true},
    {"TrackSides169", [](Geometry& g) { g.total_sectors = 169 * 9; }, false},
    {"RootEntries512", [](Geometry& g) { g.root_entries = 512; }, true},
    {"RootEntries513", [](Geometry& g) { g.root_entries = 513; }, false},
    {"RootEntries2048WrapToNothing", [](Geometry& g) { g.root_entries = 2048; }, false},
    {"FatAreaEndsAt65536", [](Geometry& g) { g.reserved_sectors = 2, g.sectors_per_fat = 63; },
     true},
    {"FatAreaEndsPast65536", [](Geometry& g) { g.sectors_per_fat = 64; }, false},
    {"FatLengthWrapsToNothing", [](Geometry& g) { g.sectors_per_fat = 128, g.fat_count = 1; },
     false},
};

INSTANTIATE_TEST_SUITE_P(Fields, BootSectorFieldTest, ::testing::ValuesIn(kFieldCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(RawFormatTest, MissingSignatureIsAccepted) {
  std::vector<uint8_t> disk = DiskFor(Floppy360());
  disk[510] = 0;
  disk[511] = 0;
  auto image = OpenBytes(disk);
  EXPECT_EQ(image->Status, 0);
}

}  // namespace
}  // namespace trax::testing
