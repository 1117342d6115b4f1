#include "floppy/bios_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/bios_status.h"
#include "support/scripted_device.h"

namespace trax {
namespace {

using testing::ScriptedDevice;
using testing::ScriptedDrives;

// One of the three retried operations, on drive 1 head 1 cylinder 79, 18
// sectors, so the reset's drive 0 is never the drive that failed.
struct RetriedOperation {
  std::string name;
  std::string event;  // what the device logs for one attempt
  std::function<uint16_t(DriveSet&)> run;
};

void PrintTo(const RetriedOperation& operation, std::ostream* out) { *out << operation.name; }

std::array<uint8_t, 18 * 512> track_buffer;

const RetriedOperation kOperations[] = {
    {"Read", "1:read",
     [](DriveSet& drives) { return BiosReadTrack(drives, track_buffer.data(), 1, 1, 79, 18); }},
    {"Write", "1:write",
     [](DriveSet& drives) { return BiosWriteTrack(drives, track_buffer.data(), 1, 1, 79, 18); }},
    {"Verify", "1:verify", [](DriveSet& drives) { return BiosVerifyTrack(drives, 1, 1, 79, 18); }},
};

class RetryLoopTest : public ::testing::TestWithParam<RetriedOperation> {
 protected:
  uint16_t Run(std::vector<uint8_t> script) {
    drives.Script(1, std::move(script));
    return GetParam().run(drives);
  }
  ScriptedDevice& failing() { return drives.Device(1); }
  ScriptedDevice& reset_drive() { return drives.Device(0); }

  ScriptedDrives drives;
};

TEST_P(RetryLoopTest, SuccessAtFirstAttemptMakesNoReset) {
  EXPECT_EQ(Run({0}), 0);
  EXPECT_EQ(failing().Transfers(), 1u);
  EXPECT_EQ(reset_drive().resets, 0);
}

TEST_P(RetryLoopTest, SuccessAtThirdAttemptAfterTwoResets) {
  EXPECT_EQ(Run({kBiosNotReady, kBiosCrcError, 0}), 0);
  const std::string attempt = GetParam().event;
  EXPECT_EQ(drives.events,
            (std::vector<std::string>{attempt, "0:reset", attempt, "0:reset", attempt}));
}

TEST_P(RetryLoopTest, SuccessAtSeventhAttemptCounts) {
  EXPECT_EQ(Run({1, 2, 3, 4, 6, 8, 0}), 0);
  EXPECT_EQ(failing().Transfers(), 7u);
  EXPECT_EQ(reset_drive().resets, 6);
}

// The status is the seventh attempt's, taken before its reset; no eighth
// attempt follows even when it would succeed.
TEST_P(RetryLoopTest, FailureAtEveryAttemptGivesTheSeventhStatus) {
  EXPECT_EQ(Run({0x02, 0x03, 0x04, 0x06, 0x10, 0x20, kBiosSeekFailed, 0}), kBiosSeekFailed);
  EXPECT_EQ(failing().Transfers(), 7u);
  EXPECT_EQ(reset_drive().resets, 7);
  ASSERT_EQ(drives.events.size(), 14u);
  for (size_t i = 0; i < drives.events.size(); i += 2) {
    EXPECT_EQ(drives.events[i], GetParam().event) << i;
    EXPECT_EQ(drives.events[i + 1], "0:reset") << i;
  }
}

TEST_P(RetryLoopTest, ResetGoesToDriveZeroOnly) {
  Run({kBiosNotReady});
  EXPECT_EQ(failing().resets, 0);
  EXPECT_EQ(reset_drive().resets, 7);
  EXPECT_EQ(reset_drive().Transfers(), 0u);
}

// Every attempt is given the same arguments anew.
TEST_P(RetryLoopTest, EveryAttemptGetsTheSameArguments) {
  Run({kBiosNotReady, kBiosNotReady, 0});
  ASSERT_EQ(failing().calls.size(), 3u);
  for (const ScriptedDevice::Call& call : failing().calls) {
    EXPECT_EQ(call.head, 1);
    EXPECT_EQ(call.cylinder, 79);
    EXPECT_EQ(call.count, 18);
    EXPECT_EQ(call.buffer, failing().calls.front().buffer);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, RetryLoopTest, ::testing::ValuesIn(kOperations),
                         [](const auto& row) { return row.param.name; });

TEST(BiosReadTrackTest, FillsTheCallersBuffer) {
  ScriptedDrives drives;
  std::vector<uint8_t> buffer(2 * 512 + 1, 0);
  ASSERT_EQ(BiosReadTrack(drives, buffer.data(), 0, 0, 0, 2), 0);
  EXPECT_EQ(drives.Device(0).calls.at(0).buffer, buffer.data());
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), ScriptedDevice::kReadFill), 2 * 512);
  EXPECT_EQ(buffer.back(), 0);
}

// The sector reads of a rescue: as many attempts as asked (one at the
// least), a reset after every failed one, the start sector and the track
// side's size handed to the device.
TEST(BiosReadSectorsTest, MakesTheAttemptsAskedFor) {
  struct Case {
    int attempts;
    std::vector<uint8_t> script;
    uint16_t status;
    size_t transfers;
    int resets;
  } cases[] = {
      {1, {kBiosCrcError}, kBiosCrcError, 1, 1},       {0, {kBiosCrcError}, kBiosCrcError, 1, 1},
      {3, {kBiosCrcError, kBiosCrcError, 0}, 0, 3, 2}, {3, {kBiosCrcError}, kBiosCrcError, 3, 3},
      {20, {kBiosCrcError}, kBiosCrcError, 20, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attempts);
    ScriptedDrives drives;
    drives.Script(1, c.script);
    std::vector<uint8_t> buffer(2 * 512);
    EXPECT_EQ(BiosReadSectors(drives, buffer.data(), 1, 1, 40, 7, 2, 18, c.attempts), c.status);
    const std::vector<ScriptedDevice::Call>& calls = drives.Device(1).calls;
    ASSERT_EQ(calls.size(), c.transfers);
    EXPECT_EQ(drives.Device(0).resets, c.resets);
    for (const ScriptedDevice::Call& call : calls) {
      EXPECT_EQ(call.first, 7);
      EXPECT_EQ(call.count, 2);
      EXPECT_EQ(call.track_sectors, 18);
      EXPECT_EQ(call.cylinder, 40);
      EXPECT_EQ(call.head, 1);
    }
  }
}

TEST(BiosWriteTrackTest, HandsTheCallersDataToEveryAttempt) {
  ScriptedDrives drives;
  drives.Script(0, {kBiosCrcError, 0});
  std::vector<uint8_t> data(9 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  ASSERT_EQ(BiosWriteTrack(drives, data.data(), 0, 1, 2, 9), 0);
  EXPECT_EQ(drives.Device(0).written, (std::vector<std::vector<uint8_t>>{data, data}));
}

// The device fills the scratch area it is handed; none of it may reach
// memory the caller owns, and a 2.88 MB disk's 36 sectors must fit (an
// overrun shows under AddressSanitizer).
TEST(BiosVerifyTrackTest, NeverTouchesTheCallersMemory) {
  ScriptedDrives drives;
  drives.Script(0, {0, kBiosCrcError, 0});
  std::vector<uint8_t> track(36 * 512, 0x11);
  ASSERT_EQ(BiosWriteTrack(drives, track.data(), 0, 0, 5, 36), 0);
  ASSERT_EQ(BiosVerifyTrack(drives, 0, 0, 5, 36), 0);
  EXPECT_TRUE(std::all_of(track.begin(), track.end(), [](uint8_t b) { return b == 0x11; }));
  const auto& calls = drives.Device(0).calls;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].operation, "verify");
  EXPECT_NE(calls[1].buffer, track.data());
  EXPECT_EQ(calls[2].buffer, calls[1].buffer);
}

// More sectors than the scratch area holds are refused before any transfer.
TEST(BiosVerifyTrackTest, CountAboveTheScratchAreaIsABadCommand) {
  ScriptedDrives drives;
  EXPECT_EQ(BiosVerifyTrack(drives, 0, 0, 0, 65), kBiosBadCommand);
  EXPECT_EQ(BiosVerifyTrack(drives, 0, 0, 0, 255), kBiosBadCommand);
  EXPECT_EQ(drives.Device(0).Transfers(), 0u);
  EXPECT_EQ(drives.Device(0).resets, 0);
}

TEST(BiosResetDriveTest, ResetsDriveZero) {
  ScriptedDrives drives;
  BiosResetDrive(drives);
  EXPECT_EQ(drives.events, (std::vector<std::string>{"0:reset"}));
}

TEST(BiosStatusTest, TableHoldsEachValueOnceWithAName) {
  for (size_t i = 0; i < std::size(kBiosStatusTable); ++i) {
    EXPECT_FALSE(kBiosStatusTable[i].name.empty());
    for (size_t j = i + 1; j < std::size(kBiosStatusTable); ++j) {
      EXPECT_NE(kBiosStatusTable[i].value, kBiosStatusTable[j].value) << i << " " << j;
    }
  }
  EXPECT_EQ(BiosStatusName(kBiosNotReady), "not ready");
  EXPECT_EQ(BiosStatusName(kBiosWriteProtected), "write protected");
  EXPECT_EQ(BiosStatusName(0x05), "unknown status");
  EXPECT_EQ(BiosStatusName(0x180), "unknown status");
}

}  // namespace
}  // namespace trax
