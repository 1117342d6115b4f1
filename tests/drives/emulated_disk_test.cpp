#include "drives/emulated_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "geometry/disk_formats.h"
#include "platform/bios_status.h"
#include "support/device_conformance.h"
#include "support/scratch_dir.h"

namespace trax {

// Names the row in a failure message instead of its bytes.
void PrintTo(const DiskFormat& format, std::ostream* out) { *out << format.size_kb << " KiB"; }

namespace {

using testing::DeviceConformanceTest;
using testing::MediumGeometry;
using testing::PatternMedium;
using testing::PatternTrack;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

MediumGeometry GeometryOf(const DiskFormat& format) {
  return {static_cast<uint8_t>(format.geometry.Cylinders()),
          static_cast<uint8_t>(format.geometry.heads), format.geometry.sectors_per_track};
}

// An emulated disk on a file of its own, removed with the device.
class DiskInScratchFile : public DriveDevice {
 public:
  DiskInScratchFile(const MediumGeometry& geometry, mode_t mode)
      : path_(dir_.File("disk.img")), disk_(path_) {
    WriteWholeFile(path_, PatternMedium(geometry));
    ::chmod(path_.c_str(), mode);
  }
  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override {
    return disk_.ReadSectors(buffer, head, cylinder, first, count, track_sectors);
  }
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                     uint8_t count) override {
    return disk_.WriteTrack(buffer, head, cylinder, count);
  }
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override {
    return disk_.VerifyTrack(scratch, head, cylinder, count);
  }
  void Reset() override { disk_.Reset(); }
  uint32_t Transfers() const override { return disk_.Transfers(); }

 private:
  ScratchDir dir_;
  std::string path_;
  EmulatedDisk disk_;
};

testing::DeviceTarget EmulatedTarget(const char* name, const MediumGeometry& geometry) {
  return {name, geometry,
          [geometry] { return std::make_unique<DiskInScratchFile>(geometry, 0644); },
          [geometry] { return std::make_unique<DiskInScratchFile>(geometry, 0444); }};
}

// Single-sided, the most common, the widest track the verify scratch area
// holds, and one wider still.
INSTANTIATE_TEST_SUITE_P(EmulatedDisk, DeviceConformanceTest,
                         ::testing::Values(EmulatedTarget("Kib160", {40, 1, 8}),
                                           EmulatedTarget("Kib1440", {80, 2, 18}),
                                           EmulatedTarget("Kib1680", {80, 2, 21}),
                                           EmulatedTarget("Kib2880", {80, 2, 36})),
                         testing::DeviceTargetName);

// Every size of the table: its geometry reaches the last sector of the last
// track side at the right offset, and not one sector, head or cylinder more.
class EmulatedDiskFormatTest : public ::testing::TestWithParam<DiskFormat> {};

TEST_P(EmulatedDiskFormatTest, GeometryFollowsTheSize) {
  const DiskFormat& format = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  WriteWholeFile(path, PatternMedium(GeometryOf(format)));
  ASSERT_EQ(ReadWholeFile(path).size(), size_t{format.size_kb} * 1024);
  EmulatedDisk disk(path);
  const uint8_t spt = format.geometry.sectors_per_track;
  const uint8_t last_cylinder = static_cast<uint8_t>(format.geometry.Cylinders() - 1);
  const uint8_t last_head = static_cast<uint8_t>(format.geometry.heads - 1);
  std::vector<uint8_t> buffer((size_t{spt} + 1) * 512);

  ASSERT_EQ(disk.ReadTrack(buffer.data(), last_head, last_cylinder, spt), 0);
  buffer.resize(size_t{spt} * 512);
  EXPECT_EQ(buffer, PatternTrack(last_cylinder, last_head, spt));
  buffer.resize((size_t{spt} + 1) * 512);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, static_cast<uint8_t>(spt + 1)),
            kBiosSectorNotFound);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), static_cast<uint8_t>(format.geometry.heads), 0, spt),
            kBiosSectorNotFound);
  EXPECT_EQ(
      disk.ReadTrack(buffer.data(), 0, static_cast<uint8_t>(format.geometry.Cylinders()), spt),
      kBiosSectorNotFound);
  EXPECT_EQ(disk.DataCalls(), 1u) << "one pread per track side, none for a refused one";
}

std::string FormatName(const ::testing::TestParamInfo<DiskFormat>& info) {
  const DiskFormat& f = info.param;
  return "Kib" + std::to_string(f.size_kb) + "_" + std::to_string(f.geometry.Cylinders()) + "x" +
         std::to_string(f.geometry.heads) + "x" + std::to_string(f.geometry.sectors_per_track);
}

INSTANTIATE_TEST_SUITE_P(AllSizes, EmulatedDiskFormatTest, ::testing::ValuesIn(SizedFormats()),
                         FormatName);

// What a failed attempt answers, one row per failure.
enum class Medium { kNone, kDirectory, kFile };
enum class Op { kRead, kWrite, kVerify };

struct StatusCase {
  const char* name;
  Medium medium;
  int64_t size_bytes;
  mode_t mode;
  Op op;
  uint8_t head;
  uint8_t cylinder;
  uint8_t count;
  uint8_t expected;
};

constexpr int64_t k1440 = 1474560;
constexpr int64_t k160 = 163840;

const StatusCase kStatusCases[] = {
    {"NoFileRead", Medium::kNone, 0, 0644, Op::kRead, 0, 0, 1, kBiosNotReady},
    {"NoFileWrite", Medium::kNone, 0, 0644, Op::kWrite, 0, 0, 1, kBiosNotReady},
    {"NoFileVerify", Medium::kNone, 0, 0644, Op::kVerify, 0, 0, 1, kBiosNotReady},
    {"DirectoryRead", Medium::kDirectory, 0, 0755, Op::kRead, 0, 0, 1, kBiosNotReady},
    {"DirectoryWrite", Medium::kDirectory, 0, 0755, Op::kWrite, 0, 0, 1, kBiosNotReady},
    {"EmptyFile", Medium::kFile, 0, 0644, Op::kRead, 0, 0, 1, kBiosAddressMarkNotFound},
    {"OneSectorShort", Medium::kFile, k1440 - 512, 0644, Op::kRead, 0, 0, 1,
     kBiosAddressMarkNotFound},
    {"OneByteOver", Medium::kFile, k1440 + 1, 0644, Op::kWrite, 0, 0, 1, kBiosAddressMarkNotFound},
    {"UnknownSizeVerify", Medium::kFile, 1000000, 0644, Op::kVerify, 0, 0, 1,
     kBiosAddressMarkNotFound},
    {"CountZero", Medium::kFile, k1440, 0644, Op::kRead, 0, 0, 0, kBiosBadCommand},
    {"CountAboveTrack", Medium::kFile, k1440, 0644, Op::kWrite, 0, 0, 19, kBiosSectorNotFound},
    {"HeadTwo", Medium::kFile, k1440, 0644, Op::kWrite, 2, 0, 18, kBiosSectorNotFound},
    {"CylinderEighty", Medium::kFile, k1440, 0644, Op::kVerify, 0, 80, 18, kBiosSectorNotFound},
    {"Cylinder255", Medium::kFile, k1440, 0644, Op::kWrite, 1, 255, 18, kBiosSectorNotFound},
    {"SingleSidedHeadOne", Medium::kFile, k160, 0644, Op::kWrite, 1, 0, 8, kBiosSectorNotFound},
    {"NoWriteBitWrite", Medium::kFile, k1440, 0444, Op::kWrite, 0, 0, 18, kBiosWriteProtected},
    {"OwnerReadOnlyWrite", Medium::kFile, k1440, 0400, Op::kWrite, 1, 79, 1, kBiosWriteProtected},
    {"NoWriteBitRead", Medium::kFile, k1440, 0444, Op::kRead, 0, 0, 18, kBiosOk},
    {"NoWriteBitVerify", Medium::kFile, k1440, 0444, Op::kVerify, 0, 0, 18, kBiosOk},
    // The protection is seen before the medium is looked at.
    {"NoWriteBitUnknownSize", Medium::kFile, 1000, 0444, Op::kWrite, 0, 0, 1, kBiosWriteProtected},
    {"WritableWrite", Medium::kFile, k1440, 0644, Op::kWrite, 1, 79, 18, kBiosOk},
};

void PrintTo(const StatusCase& row, std::ostream* out) { *out << row.name; }

class EmulatedDiskStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(EmulatedDiskStatusTest, AnswersTheStatusOfTheFailure) {
  const StatusCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  std::vector<uint8_t> contents(static_cast<size_t>(c.size_bytes));
  for (size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<uint8_t>(i % 251);
  if (c.medium == Medium::kDirectory) {
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
  }
  if (c.medium == Medium::kFile) {
    WriteWholeFile(path, contents);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
  }
  EmulatedDisk disk(path);
  std::vector<uint8_t> buffer(size_t{c.count} * 512 + 1, 0x3C);
  uint8_t status = 0xFF;
  switch (c.op) {
    case Op::kRead:
      status = disk.ReadTrack(buffer.data(), c.head, c.cylinder, c.count);
      break;
    case Op::kWrite:
      status = disk.WriteTrack(buffer.data(), c.head, c.cylinder, c.count);
      break;
    case Op::kVerify:
      status = disk.VerifyTrack(buffer.data(), c.head, c.cylinder, c.count);
      break;
  }
  EXPECT_EQ(status, c.expected) << BiosStatusName(status);
  EXPECT_EQ(disk.Transfers(), 1u);
  if (c.medium == Medium::kFile && c.expected != kBiosOk) {
    EXPECT_EQ(ReadWholeFile(path), contents) << "a failed transfer changed the file";
  }
  if (c.expected != kBiosOk) {
    EXPECT_EQ(disk.DataCalls(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, EmulatedDiskStatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(EmulatedDiskTest, WriteLandsAtTheTrackSidesOffsetInOneCall) {
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  const std::vector<uint8_t> before = PatternMedium({80, 2, 9});
  WriteWholeFile(path, before);
  EmulatedDisk disk(path);
  std::vector<uint8_t> data(9 * 512, 0xA7);
  ASSERT_EQ(disk.WriteTrack(data.data(), 1, 3, 9), 0);
  EXPECT_EQ(disk.DataCalls(), 1u);
  // Written bytes are in the file when the call returns.
  std::vector<uint8_t> expected = before;
  std::copy(data.begin(), data.end(), expected.begin() + (3 * 2 + 1) * 9 * 512);
  EXPECT_EQ(ReadWholeFile(path), expected);
}

// The attempt after a failed one looks at the file anew: another disk in
// the drive is another geometry and other data, a removed one is no disk.
TEST(EmulatedDiskTest, SeesADiskChangedBetweenTransfers) {
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  WriteWholeFile(path, PatternMedium({80, 2, 9}));
  EmulatedDisk disk(path);
  std::vector<uint8_t> buffer(18 * 512);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 18), kBiosSectorNotFound);

  const std::string other = dir.File("other.img");
  std::vector<uint8_t> medium(k1440, 0x6B);
  WriteWholeFile(other, medium);
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  ASSERT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 18), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(18 * 512, 0x6B));

  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 19), kBiosSectorNotFound);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 18), kBiosNotReady);
}

// The same file changed in place (same inode) is seen at the attempt after
// a failed one: another size is another geometry, and mode bits without a
// write bit are the write-protect tab.
TEST(EmulatedDiskTest, SeesTheSameFileChangedInPlaceAfterAFailedAttempt) {
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  WriteWholeFile(path, PatternMedium({80, 2, 18}));
  EmulatedDisk disk(path);
  std::vector<uint8_t> buffer(18 * 512, 0x5A);
  ASSERT_EQ(disk.WriteTrack(buffer.data(), 0, 0, 18), 0);

  // Rewritten as a 720 KB disk: the kept descriptor reads past its end.
  WriteWholeFile(path, PatternMedium({80, 2, 9}));
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 1, 79, 18), kBiosSectorNotFound);
  ASSERT_EQ(disk.ReadTrack(buffer.data(), 1, 3, 9), 0);
  buffer.resize(9 * 512);
  EXPECT_EQ(buffer, PatternTrack(3, 1, 9));

  // The look reopened it for reading; a write opens it again and finds the
  // tab.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(disk.WriteTrack(buffer.data(), 0, 1, 9), kBiosWriteProtected);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 9), 0);

  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 1, 3, 9), kBiosSectorNotFound);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 1, 3, 9), kBiosAddressMarkNotFound);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 9), kBiosNotReady);
}

// A good copy costs one data call per transfer and no look at the path
// after the opening one; a side that keeps failing is looked at once.
TEST(EmulatedDiskTest, LooksAtThePathOnlyOnceAfterAFailedAttempt) {
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  WriteWholeFile(path, PatternMedium({80, 2, 9}));
  EmulatedDisk disk(path);
  std::vector<uint8_t> buffer(18 * 512);
  for (uint8_t side = 0; side < 160; ++side) {
    ASSERT_EQ(disk.WriteTrack(buffer.data(), side % 2, side / 2, 9), 0);
    ASSERT_EQ(disk.VerifyTrack(buffer.data(), side % 2, side / 2, 9), 0);
  }
  EXPECT_EQ(disk.PathLooks(), 1u);
  EXPECT_EQ(disk.DataCalls(), 320u);
  for (int attempt = 0; attempt < 7; ++attempt) {
    EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 80, 9), kBiosSectorNotFound);
  }
  EXPECT_EQ(disk.PathLooks(), 2u);
}

// Whatever else appears at the path is a drive that is not ready, found
// without opening it: a FIFO would block an open until a writer came.
TEST(EmulatedDiskTest, FifoAtThePathIsNotReadyAndNeverOpened) {
  ScratchDir dir;
  const std::string path = dir.File("disk.img");
  WriteWholeFile(path, PatternMedium({80, 2, 9}));
  EmulatedDisk disk(path);
  std::vector<uint8_t> buffer(9 * 512);
  ASSERT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 9), 0);
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
  // Still the old disk until an attempt fails; then the look finds the FIFO.
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 80, 9), kBiosSectorNotFound);
  EXPECT_EQ(disk.ReadTrack(buffer.data(), 0, 0, 9), kBiosNotReady);
  EXPECT_EQ(disk.WriteTrack(buffer.data(), 0, 1, 9), kBiosNotReady);

  EmulatedDisk fresh(path);
  EXPECT_EQ(fresh.WriteTrack(buffer.data(), 0, 0, 9), kBiosNotReady);
  EXPECT_EQ(fresh.DataCalls(), 0u);
}

}  // namespace
}  // namespace trax
