/*
 * Implements the checks that a drive device has to pass, with a status of 0 meaning success and
 * other values refusal. Expected data is computed from cylinder, head and sector through
 * PatternByte, so no test needs a stored copy of the medium. SetUp makes a new device for each
 * test, but the medium behind it may be shared, so a test that leaves altered data on a track side
 * ends by calling Restore for it. Read and Restore carry the common steps, and the tests compare
 * whole track sides.
 */
#include "support/device_conformance.h"

#include <algorithm>

namespace trax::testing {

namespace {

constexpr size_t kSectorBytes = 512;

// The XOR changes each byte, so a write that did not reach the medium differs from the expected
// data everywhere.
std::vector<uint8_t> Altered(std::vector<uint8_t> data) {
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(byte ^ 0x5A);
  return data;
}

}  // namespace

uint8_t PatternByte(uint8_t cylinder, uint8_t head, uint8_t sector, uint16_t offset) {
  switch (offset) {
    case 0:
      return cylinder;
    case 1:
      return head;
    case 2:
      return sector;
    default:
      // Wraps at 256: offset 100 of cylinder 1, head 0, sector 2 gives 700 + 13 + 74 = 787, stored
      // as 19.
      return static_cast<uint8_t>(offset * 7 + cylinder * 13 + head * 101 + sector * 37);
  }
}

std::vector<uint8_t> PatternTrack(uint8_t cylinder, uint8_t head, uint8_t count) {
  std::vector<uint8_t> track;
  track.reserve(count * kSectorBytes);
  // `count` must stay below 255, because an 8-bit sector number cannot pass 255 and the loop would
  // not end.
  for (uint8_t sector = 1; sector <= count; ++sector) {
    for (uint16_t offset = 0; offset < kSectorBytes; ++offset) {
      track.push_back(PatternByte(cylinder, head, sector, offset));
    }
  }
  return track;
}

// Heads change faster than cylinders. With 2 heads and 18 sectors, cylinder 1 head 0 therefore
// starts after 36 sectors, at byte 18432.
std::vector<uint8_t> PatternMedium(const MediumGeometry& geometry) {
  std::vector<uint8_t> medium;
  for (uint8_t cylinder = 0; cylinder < geometry.cylinders; ++cylinder) {
    for (uint8_t head = 0; head < geometry.heads; ++head) {
      std::vector<uint8_t> track = PatternTrack(cylinder, head, geometry.sectors);
      medium.insert(medium.end(), track.begin(), track.end());
    }
  }
  return medium;
}

void PrintTo(const DeviceTarget& target, std::ostream* out) { *out << target.name; }

std::string DeviceTargetName(const ::testing::TestParamInfo<DeviceTarget>& info) {
  return info.param.name;
}

// A failed assertion here keeps the test body from running, so the tests may use `device_` and
// cylinders 0 to 2 without checking again.
void DeviceConformanceTest::SetUp() {
  ASSERT_GE(geometry().cylinders, 3) << "the suite writes on cylinders 1 and 2";
  ASSERT_GE(geometry().heads, 1);
  ASSERT_GE(geometry().sectors, 1);
  device_ = GetParam().writable();
  ASSERT_NE(device_, nullptr);
}

std::vector<uint8_t> DeviceConformanceTest::Read(DriveDevice& device, uint8_t head,
                                                 uint8_t cylinder, uint8_t count, uint8_t& status) {
  // Bytes that the device leaves untouched stay 0xEE and spoil the comparison with the pattern.
  // The buffer comes back after a failed read as well, so callers look at `status` too.
  std::vector<uint8_t> data(count * kSectorBytes, 0xEE);
  status = device.ReadTrack(data.data(), head, cylinder, count);
  return data;
}

void DeviceConformanceTest::Restore(uint8_t head, uint8_t cylinder) {
  const std::vector<uint8_t> pattern = PatternTrack(cylinder, head, geometry().sectors);
  // Reported with EXPECT, so the test goes on. If this write fails, later tests on the same medium
  // may find altered data, hence the place in the message.
  EXPECT_EQ(device_->WriteTrack(pattern.data(), head, cylinder, geometry().sectors), 0)
      << "the pattern could not be put back on cylinder " << int{cylinder} << " head " << int{head};
}

TEST_P(DeviceConformanceTest, ReadsThePattern) {
  const uint8_t sectors = geometry().sectors;
  uint8_t status = 0xFF;
  EXPECT_EQ(Read(*device_, 0, 0, 1, status), PatternTrack(0, 0, 1)) << "the boot sector";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read(*device_, 0, 0, sectors, status), PatternTrack(0, 0, sectors));
  EXPECT_EQ(status, 0);
  // The far end of the medium catches a device that computes the position from head and cylinder
  // wrongly, which side 0 alone would not show.
  EXPECT_EQ(Read(*device_, last_head(), last_cylinder(), sectors, status),
            PatternTrack(last_cylinder(), last_head(), sectors))
      << "the last track side";
  EXPECT_EQ(status, 0);
}

// Sectors read alone or as a range from a start sector are the same bytes
// the whole track side holds there, on the first and on a far track side.
TEST_P(DeviceConformanceTest, ReadsSectorsFromAStartSector) {
  const uint8_t sectors = geometry().sectors;
  const uint8_t places[][2] = {{0, 0}, {last_head(), last_cylinder()}};
  for (const auto& [head, cylinder] : places) {
    const std::vector<uint8_t> track = PatternTrack(cylinder, head, sectors);
    // Counting down means that no read starts where the one before it ended, so the start sector
    // has to be honoured. The loop ends at 0, before the unsigned number could wrap.
    for (uint8_t sector = sectors; sector >= 1; --sector) {
      std::vector<uint8_t> data(kSectorBytes, 0xEE);
      ASSERT_EQ(device_->ReadSectors(data.data(), head, cylinder, sector, 1, sectors), 0)
          << "sector " << int{sector} << " of cylinder " << int{cylinder} << " head " << int{head};
      EXPECT_TRUE(std::equal(data.begin(), data.end(), track.begin() + (sector - 1) * kSectorBytes))
          << "sector " << int{sector} << " of cylinder " << int{cylinder} << " head " << int{head};
    }
  }
  // Sectors 2 and 3 make a range that starts past the first sector, so the track side needs at
  // least three; the expected bytes begin 512 into it.
  if (sectors >= 3) {
    std::vector<uint8_t> data(2 * kSectorBytes, 0xEE);
    ASSERT_EQ(device_->ReadSectors(data.data(), 0, 1, 2, 2, sectors), 0);
    const std::vector<uint8_t> track = PatternTrack(1, 0, sectors);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), track.begin() + kSectorBytes));
  }
  // Room for two sectors, so a device that transfers something before it fails stays inside the
  // buffer.
  std::vector<uint8_t> scratch(2 * kSectorBytes, 0xEE);
  EXPECT_NE(device_->ReadSectors(scratch.data(), 0, 0, 0, 1, sectors), 0) << "sector 0";
  EXPECT_NE(device_->ReadSectors(scratch.data(), 0, 0, sectors, 2, sectors), 0)
      << "a range past the last sector";
}

TEST_P(DeviceConformanceTest, WritesAndReadsBack) {
  const uint8_t sectors = geometry().sectors;
  const uint8_t head = last_head();
  const std::vector<uint8_t> data = Altered(PatternTrack(1, head, sectors));
  ASSERT_EQ(device_->WriteTrack(data.data(), head, 1, sectors), 0);
  uint8_t status = 0xFF;
  EXPECT_EQ(Read(*device_, head, 1, sectors, status), data);
  EXPECT_EQ(status, 0);
  // Neighbouring track sides keep the pattern.
  EXPECT_EQ(Read(*device_, 0, 2, sectors, status), PatternTrack(2, 0, sectors));
  // The same head one cylinder earlier; together with the side after the written one, this exposes
  // data that landed on a wrong cylinder.
  EXPECT_EQ(Read(*device_, last_head(), 0, sectors, status), PatternTrack(0, last_head(), sectors));
  // On a medium with one head this would be the track side just written, which no longer holds the
  // pattern.
  if (head > 0) {
    EXPECT_EQ(Read(*device_, 0, 1, sectors, status), PatternTrack(1, 0, sectors));
  }
  // A write of fewer sectors changes those only.
  const std::vector<uint8_t> pattern = PatternTrack(1, head, sectors);
  // Puts pattern into sector 1 of the altered side, so the result must be one pattern sector
  // followed by altered ones.
  ASSERT_EQ(device_->WriteTrack(pattern.data(), head, 1, 1), 0);
  std::vector<uint8_t> expected = data;
  std::copy(pattern.begin(), pattern.begin() + kSectorBytes, expected.begin());
  EXPECT_EQ(Read(*device_, head, 1, sectors, status), expected);
  Restore(head, 1);
  EXPECT_EQ(Read(*device_, head, 1, sectors, status), pattern);
}

TEST_P(DeviceConformanceTest, VerifiesAfterWrite) {
  const uint8_t sectors = geometry().sectors;
  const std::vector<uint8_t> data = Altered(PatternTrack(2, 0, sectors));
  ASSERT_EQ(device_->WriteTrack(data.data(), 0, 2, sectors), 0);
  // Zeroed, so the match below can only come from data that the verify put there.
  std::vector<uint8_t> scratch(sectors * kSectorBytes, 0);
  EXPECT_EQ(device_->VerifyTrack(scratch.data(), 0, 2, sectors), 0);
  EXPECT_EQ(scratch, data) << "verify reads the medium back into the scratch area";
  Restore(0, 2);
  // A second verify after a further write has to show the new contents, not those of the first.
  EXPECT_EQ(device_->VerifyTrack(scratch.data(), 0, 2, sectors), 0);
  EXPECT_EQ(scratch, PatternTrack(2, 0, sectors));
}

// Each of the three transfers refuses one sector too many, the head after
// the last and the cylinder after the last, and the medium keeps its data.
TEST_P(DeviceConformanceTest, RefusesWhatTheMediumLacks) {
  const uint8_t sectors = geometry().sectors;
  struct Place {
    const char* what;
    uint8_t head;
    uint8_t cylinder;
    uint8_t count;
  };
  // Heads and cylinders count from 0, so their number is itself the first one that does not exist;
  // the sector count goes one past the end.
  const Place places[] = {
      {"one sector more than a track side", 0, 0, static_cast<uint8_t>(sectors + 1)},
      {"the head after the last", geometry().heads, 0, sectors},
      {"the cylinder after the last", 0, geometry().cylinders, sectors},
  };
  // Pattern data for the oversized write, so a device that writes the
  // sectors that exist before it fails still changes nothing.
  std::vector<uint8_t> data = PatternTrack(0, 0, static_cast<uint8_t>(sectors + 1));
  // As large as the oversized request, so a device that reads before it refuses does not run past
  // the end.
  std::vector<uint8_t> scratch(data.size(), 0);
  for (const Place& place : places) {
    EXPECT_NE(device_->ReadTrack(scratch.data(), place.head, place.cylinder, place.count), 0)
        << "read of " << place.what;
    EXPECT_NE(device_->WriteTrack(data.data(), place.head, place.cylinder, place.count), 0)
        << "write of " << place.what;
    EXPECT_NE(device_->VerifyTrack(scratch.data(), place.head, place.cylinder, place.count), 0)
        << "verify of " << place.what;
  }
  // The last argument is raised along with the sector, so the request fits the track length it
  // states and the refusal must come from the medium.
  EXPECT_NE(device_->ReadSectors(scratch.data(), 0, 0, static_cast<uint8_t>(sectors + 1), 1,
                                 static_cast<uint8_t>(sectors + 1)),
            0)
      << "a read of the sector after the last alone";
  uint8_t status = 0xFF;
  EXPECT_EQ(Read(*device_, 0, 0, sectors, status), PatternTrack(0, 0, sectors));
  EXPECT_EQ(status, 0);
  // The data offered above was that of side 0, so a write meant for the missing cylinder that
  // landed on the last side would show here.
  EXPECT_EQ(Read(*device_, last_head(), last_cylinder(), sectors, status),
            PatternTrack(last_cylinder(), last_head(), sectors));
  EXPECT_EQ(status, 0);
}

TEST_P(DeviceConformanceTest, WriteProtectedMediumKeepsItsData) {
  // A second device next to `device_`, which SetUp has already made; this is why Read takes the
  // device as a parameter.
  std::unique_ptr<DriveDevice> device = GetParam().write_protected();
  ASSERT_NE(device, nullptr);
  const uint8_t sectors = geometry().sectors;
  // Altered data, so a write that reported failure but still reached the medium would be seen. No
  // Restore follows, since nothing may have changed.
  const std::vector<uint8_t> data = Altered(PatternTrack(1, 0, sectors));
  EXPECT_NE(device->WriteTrack(data.data(), 0, 1, sectors), 0);
  uint8_t status = 0xFF;
  EXPECT_EQ(Read(*device, 0, 1, sectors, status), PatternTrack(1, 0, sectors));
  EXPECT_EQ(status, 0) << "a protected disk still reads";
  std::vector<uint8_t> scratch(sectors * kSectorBytes, 0);
  EXPECT_EQ(device->VerifyTrack(scratch.data(), 0, 1, sectors), 0);
}

// Every read, write and verify counts one transfer, failed ones too; a reset
// counts none.
TEST_P(DeviceConformanceTest, CountsOneTransferPerCall) {
  const uint8_t sectors = geometry().sectors;
  std::vector<uint8_t> data = PatternTrack(0, 0, sectors);
  uint8_t status = 0;
  // Counts are compared with this starting value, so a device need not begin at zero.
  const uint32_t before = device_->Transfers();
  Read(*device_, 0, 0, sectors, status);
  EXPECT_EQ(device_->Transfers(), before + 1);
  Read(*device_, 0, geometry().cylinders, sectors, status);
  EXPECT_EQ(device_->Transfers(), before + 2) << "a failed read";
  // Writes side 0 with its own pattern, which leaves the medium as it was and needs no Restore.
  EXPECT_EQ(device_->WriteTrack(data.data(), 0, 0, sectors), 0);
  EXPECT_EQ(device_->Transfers(), before + 3);
  EXPECT_EQ(device_->VerifyTrack(data.data(), 0, 0, sectors), 0);
  EXPECT_EQ(device_->Transfers(), before + 4);
  device_->Reset();
  EXPECT_EQ(device_->Transfers(), before + 4) << "a reset";
}

}  // namespace trax::testing
