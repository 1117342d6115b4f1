/*
 * Checks, without a drive, how raw floppy commands are built and how their answers are judged.
 * TrackCommand turns a drive, head, cylinder and run of sectors into controller command bytes and
 * Linux driver flags. After the ioctl the same struct carries the reply bytes and the bytes left
 * over, and RawCommandStatus weighs these with the ioctl's result and errno to give one BIOS
 * status. The rate probe order and the medium parameters are tested as plain functions of their
 * arguments.
 */
#include "drives/floppy_controller_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/bios_status.h"

namespace trax {
namespace {

// One reply: three status registers in, one BIOS status out. Where two cause bits are set, the row
// fixes which one wins: ST1 0x04 with ST2 0x10 is a missing sector, while ST2 0x10 alone is a
// failed seek.
struct ResultCase {
  const char* name;
  uint8_t st0, st1, st2;
  uint8_t status;
};

// The first rows are the replies seen from QEMU's controller; the others
// the remaining causes a controller reports.
constexpr ResultCase kResultCases[] = {
    {"WrongRateUnit0", 0x40, 0x01, 0x00, kBiosAddressMarkNotFound},
    {"WrongRateHead1", 0x44, 0x01, 0x00, kBiosAddressMarkNotFound},
    {"PastTheTrack", 0x40, 0x80, 0x00, kBiosSectorNotFound},
    {"WriteProtected", 0x60, 0x02, 0x00, kBiosWriteProtected},
    {"WriteProtectedHead1", 0x64, 0x02, 0x00, kBiosWriteProtected},
    {"NoData", 0x40, 0x04, 0x00, kBiosSectorNotFound},
    {"DataCrc", 0x40, 0x20, 0x20, kBiosCrcError},
    {"IdCrc", 0x40, 0x20, 0x00, kBiosCrcError},
    {"NoDataAddressMark", 0x40, 0x00, 0x01, kBiosAddressMarkNotFound},
    {"Overrun", 0x40, 0x10, 0x00, kBiosDmaOverrun},
    {"WrongCylinder", 0x40, 0x04, 0x10, kBiosSectorNotFound},
    {"WrongCylinderOnly", 0x40, 0x00, 0x10, kBiosSeekFailed},
    {"EquipmentCheck", 0x50, 0x00, 0x00, kBiosSeekFailed},
    {"NotReady", 0x48, 0x00, 0x00, kBiosNotReady},
    {"InvalidCommand", 0x80, 0x00, 0x00, kBiosBadCommand},
    {"ReadyChanged", 0xC0, 0x00, 0x00, kBiosNotReady},
    {"NoCauseGiven", 0x40, 0x00, 0x00, kBiosControllerFailure},
};

class ControllerResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ControllerResultTest, MapsToBiosStatus) {
  const ResultCase& c = GetParam();
  EXPECT_EQ(StatusForControllerResult(c.st0, c.st1, c.st2), c.status);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, ControllerResultTest, ::testing::ValuesIn(kResultCases),
                         [](const auto& row) { return std::string(row.param.name); });

// Builds a valid one-sector read, then overwrites the fields that the driver fills in, so the
// tests start from an otherwise normal answer.
floppy_raw_cmd Answered(uint8_t st0, uint8_t st1, uint8_t st2, long residue) {
  uint8_t data[512];
  floppy_raw_cmd command = TrackCommand(RawDirection::kRead, 0, 0, 0, 1, 1, kRate500, data);
  // The buffer dies with this function while the command is returned by value, so its address must
  // not go along.
  command.data = nullptr;
  command.reply_count = 7;
  command.reply[0] = st0;
  command.reply[1] = st1;
  command.reply[2] = st2;
  // The length goes in as the bytes to transfer and comes back as the bytes not transferred, so 0
  // means everything moved.
  command.length = residue;
  return command;
}

TEST(RawCommandStatusTest, SucceedsOnlyWithAFullNormalAnswer) {
  EXPECT_EQ(RawCommandStatus(0, 0, Answered(0x00, 0, 0, 0)), kBiosOk);
  // The head bit is not an error, so success cannot be tested as ST0 equal to zero.
  EXPECT_EQ(RawCommandStatus(0, 0, Answered(0x04, 0, 0, 0)), kBiosOk) << "head 1 in ST0";
  // A command for sectors past the end of the track ends "normally" with
  // data left over.
  EXPECT_EQ(RawCommandStatus(0, 0, Answered(0x00, 0, 0, 512)), kBiosSectorNotFound);
  // With one reply byte the other registers were never delivered, and their zeros prove nothing.
  floppy_raw_cmd short_reply = Answered(0x00, 0, 0, 0);
  short_reply.reply_count = 1;
  EXPECT_EQ(RawCommandStatus(0, 0, short_reply), kBiosControllerFailure);
  // The reply bytes look perfect here, so the driver's flag has to outweigh them.
  floppy_raw_cmd timed_out = Answered(0x00, 0, 0, 0);
  timed_out.flags |= FD_RAW_HARDFAILURE;
  EXPECT_EQ(RawCommandStatus(0, 0, timed_out), kBiosNotReady);
  floppy_raw_cmd flagged = Answered(0x00, 0, 0, 0);
  flagged.flags |= FD_RAW_FAILURE;
  EXPECT_EQ(RawCommandStatus(0, 0, flagged), kBiosControllerFailure)
      << "a failure the driver saw is never success";
  // Both a cause and 512 leftover bytes are present: the cause in ST1 must win, or a protected
  // disk would be reported as a missing sector.
  EXPECT_EQ(RawCommandStatus(0, 0, Answered(0x60, 0x02, 0, 512)), kBiosWriteProtected);
}

TEST(RawCommandStatusTest, FailedIoctlByErrno) {
  // The struct holds a clean answer on purpose: once the ioctl itself has failed, the errno
  // decides and the reply must not turn it into success.
  const floppy_raw_cmd untouched = Answered(0x00, 0, 0, 0);
  // EIO differs here from BiosStatusForErrno, which gives a CRC error for it.
  EXPECT_EQ(RawCommandStatus(-1, EIO, untouched), kBiosNotReady) << "an empty drive";
  EXPECT_EQ(RawCommandStatus(-1, ENXIO, untouched), kBiosNotReady);
  EXPECT_EQ(RawCommandStatus(-1, EROFS, untouched), kBiosWriteProtected);
}

TEST(TrackCommandTest, OneReadDataForTheWholeTrackSide) {
  std::vector<uint8_t> data(18 * 512);
  const floppy_raw_cmd command =
      TrackCommand(RawDirection::kRead, 1, 1, 5, 1, 18, kRate500, data.data());
  const std::vector<uint8_t> bytes(command.cmd, command.cmd + command.cmd_count);
  // The first byte has no multi-track bit, so the transfer stays on one side. The second is head *
  // 4 + drive, here 1 * 4 + 1 = 5. Then come cylinder, head, first sector, size code 2 (128 << 2 =
  // 512 bytes), last sector, gap and data length.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x46, 0x05, 5, 1, 1, 2, 18, 0x1B, 0xFF}));
  // Compared whole, so an extra flag fails too. The seek flag makes the driver move to
  // command.track, which must therefore match the cylinder in the command bytes.
  EXPECT_EQ(command.flags,
            unsigned{FD_RAW_READ | FD_RAW_INTR | FD_RAW_NEED_SEEK | FD_RAW_NEED_DISK});
  EXPECT_EQ(command.length, 18 * 512);
  EXPECT_EQ(command.data, data.data());
  EXPECT_EQ(command.track, 5);
  EXPECT_EQ(command.rate, kRate500);
}

// A read from a start sector: the first and the last sector asked for are
// the command's first sector and end of track.
TEST(TrackCommandTest, ReadDataOfSectorsFromAStartSector) {
  std::vector<uint8_t> data(3 * 512);
  const floppy_raw_cmd command =
      TrackCommand(RawDirection::kRead, 0, 1, 40, 7, 3, kRate500, data.data());
  const std::vector<uint8_t> bytes(command.cmd, command.cmd + command.cmd_count);
  // The end of track is first + count - 1, so 7 + 3 - 1 = 9, not the count. The gap is the one a
  // nine-sector track gets, although the rate is 500.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x46, 0x04, 40, 1, 7, 2, 9, 0x2A, 0xFF}));
  EXPECT_EQ(command.length, 3 * 512);
  EXPECT_EQ(command.data, data.data());
}

TEST(TrackCommandTest, WriteDataAndTheGapOfEachFormat) {
  uint8_t data[21 * 512];
  floppy_raw_cmd command = TrackCommand(RawDirection::kWrite, 0, 0, 79, 1, 9, kRate250, data);
  EXPECT_EQ(command.cmd[0], 0x45);
  EXPECT_EQ(command.cmd[1], 0x00);
  EXPECT_EQ(command.cmd[7], 0x2A);
  // Masking with both directions shows that write is set and read is not.
  EXPECT_EQ(command.flags & (FD_RAW_READ | FD_RAW_WRITE), unsigned{FD_RAW_WRITE});
  EXPECT_EQ(command.rate, kRate250);
  // The longest track used here, 21 sectors, sets the size of the buffer above.
  command = TrackCommand(RawDirection::kWrite, 0, 0, 0, 1, 21, kRate500, data);
  EXPECT_EQ(command.cmd[7], 0x1C);
  EXPECT_EQ(command.cmd[6], 21);
}

TEST(RateProbeTest, ThreeHundredOnlyOnFiveInchHighDensityDrives) {
  const auto plain = RateProbeOrder(false);
  // The whole order is compared: the 1000 rate comes last and carries the perpendicular bit with
  // it.
  EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.end()),
            (std::vector<uint8_t>{kRate500, kRate250, kRate1000 | kPerpendicular}));
  const auto five_inch = RateProbeOrder(true);
  EXPECT_NE(std::find(five_inch.begin(), five_inch.end(), kRate300), five_inch.end());
  EXPECT_EQ(five_inch.front(), kRate500);
  EXPECT_TRUE(IsFiveInchHighDensity("h1200"));
  EXPECT_FALSE(IsFiveInchHighDensity("H1440"));
  EXPECT_FALSE(IsFiveInchHighDensity("d360"));
  // A null name is accepted and counts as no such drive.
  EXPECT_FALSE(IsFiveInchHighDensity(nullptr));
}

// Stands in for what the driver reports about a two-sided disk. The size counts 512-byte sectors,
// so 18 sectors and 80 tracks give 18 * 2 * 80 = 2880.
floppy_struct Known(unsigned sect, unsigned track, uint8_t rate, unsigned stretch = 0) {
  floppy_struct params{};
  params.sect = sect;
  params.head = 2;
  params.track = track;
  params.size = sect * 2 * track;
  params.rate = rate;
  params.gap = 0x1B;
  params.stretch = stretch;
  return params;
}

TEST(MediumParametersTest, KeepsTheDriversWhenTheyFit) {
  // Starts as true, so the test also proves that the function clears it.
  bool changed = true;
  const floppy_struct current = Known(18, 80, 0x00);
  // The second argument is the highest cylinder, counted from 0: 79 still fits 80 tracks.
  const floppy_struct kept = MediumParameters(18, 79, &current, changed);
  EXPECT_FALSE(changed);
  EXPECT_EQ(kept.sect, 18u);
  EXPECT_EQ(kept.track, 80u);
}

TEST(MediumParametersTest, MoreSectorsThanDetected) {
  // The driver takes a 1.68 MB disk for 1.44 MB.
  bool changed = false;
  const floppy_struct current = Known(18, 80, 0x00);
  const floppy_struct wanted = MediumParameters(21, 0, &current, changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(wanted.sect, 21u);
  EXPECT_EQ(wanted.head, 2u);
  EXPECT_EQ(wanted.track, 80u);
  // The size must follow the new sector count: 21 * 2 * 80 = 3360 sectors, or 1680 KiB.
  EXPECT_EQ(wanted.size, 21u * 2 * 80);
  EXPECT_EQ(wanted.rate, 0x00);
  // The gap is chosen anew too; the driver's 0x1B belongs to 18 sectors.
  EXPECT_EQ(wanted.gap, 0x1C);
}

TEST(MediumParametersTest, FewerSectorsKeepTheMediumsRate) {
  // A read of the boot sector alone of a 720 KB disk: still 250 kbit/s.
  bool changed = false;
  const floppy_struct current = Known(9, 80, 0x02);
  const floppy_struct wanted = MediumParameters(1, 0, &current, changed);
  // A smaller count is also a change: the sector count has to match, not merely fit.
  EXPECT_TRUE(changed);
  EXPECT_EQ(wanted.sect, 1u);
  EXPECT_EQ(wanted.rate, 0x02);
}

TEST(MediumParametersTest, MoreCylindersKeepEverythingElse) {
  bool changed = false;
  const floppy_struct current = Known(18, 80, 0x00, 0);
  const floppy_struct wanted = MediumParameters(18, 82, &current, changed);
  EXPECT_TRUE(changed);
  // Cylinder 82 needs 83 tracks, since cylinders count from 0.
  EXPECT_EQ(wanted.track, 83u);
  EXPECT_EQ(wanted.sect, 18u);
  EXPECT_EQ(wanted.size, 18u * 2 * 83);
}

// With a null pointer there is nothing to keep, so rate and gap come from the sector count, tracks
// default to 80, and the result is a change every time.
TEST(MediumParametersTest, WithoutDriverParametersTheDensityOfTheCount) {
  struct Row {
    uint8_t count;
    uint8_t rate;
    uint8_t gap;
  };
  for (const Row row :
       {Row{9, 0x02, 0x2A}, Row{18, 0x00, 0x1B}, Row{21, 0x00, 0x1C}, Row{36, 0x43, 0x1B}}) {
    bool changed = false;
    const floppy_struct wanted = MediumParameters(row.count, 0, nullptr, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(wanted.sect, row.count);
    EXPECT_EQ(wanted.head, 2u);
    EXPECT_EQ(wanted.track, 80u);
    // A uint8_t would be printed as a character; int shows the number.
    EXPECT_EQ(wanted.rate, row.rate) << int{row.count} << " sectors";
    EXPECT_EQ(wanted.gap, row.gap) << int{row.count} << " sectors";
  }
}

}  // namespace
}  // namespace trax
