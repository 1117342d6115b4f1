/*
 * Runs BlockDevice on a scratch file whose size plays the part of the medium's capacity, from
 * which the device derives its geometry. The device keeps that geometry until Reset, and requests
 * outside it are refused without reaching the medium. Two counters show the difference: Transfers
 * counts refused requests too, MediumCommands only those that got through.
 */
#include "drives/block_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bios_status.h"
#include "support/device_conformance.h"
#include "support/scratch_dir.h"

namespace trax {
namespace {

using testing::MediumGeometry;
using testing::PatternTrack;
using testing::ScratchDir;

// The USB drive's device on a regular file standing for the medium: the
// capacity rules and the transfers are the same; only the VM tests reach a
// real block device.
class UsbBlockDeviceTest : public ::testing::Test {
 protected:
  void Medium(const MediumGeometry& geometry) {
    testing::WriteWholeFile(path_, testing::PatternMedium(geometry));
  }
  ScratchDir dir_;
  // Must stay declared after dir_: members are initialised in the order of declaration, and this
  // one calls dir_.
  std::string path_ = dir_.File("medium");
};

TEST_F(UsbBlockDeviceTest, ReadsAndWritesByTheCapacitysGeometry) {
  Medium({80, 2, 21});
  BlockDevice device(path_);
  std::vector<uint8_t> data(21 * 512);
  // Head 1 of cylinder 79 is the last track side, so the read ends exactly at the end of the
  // medium.
  ASSERT_EQ(device.ReadTrack(data.data(), 1, 79, 21), kBiosOk);
  EXPECT_EQ(data, PatternTrack(79, 1, 21));
  std::vector<uint8_t> changed(data.size(), 0xA5);
  ASSERT_EQ(device.WriteTrack(changed.data(), 0, 3, 21), kBiosOk);
  std::vector<uint8_t> scratch(data.size());
  ASSERT_EQ(device.VerifyTrack(scratch.data(), 0, 3, 21), kBiosOk);
  // VerifyTrack leaves what it read in the buffer, which shows that the write arrived.
  EXPECT_EQ(scratch, changed);
  EXPECT_EQ(device.Transfers(), 3u);
  EXPECT_EQ(device.MediumCommands(), 3u);
}

TEST_F(UsbBlockDeviceTest, RefusesWhatTheGeometryLacksWithoutTouchingTheMedium) {
  Medium({80, 2, 18});
  BlockDevice device(path_);
  std::vector<uint8_t> data(19 * 512);
  // Each of the next four requests goes just past the geometry: sector 19 of 18, head 2 of 0 to 1,
  // cylinder 80 of 0 to 79. A count of zero sectors is a different error, a bad command.
  EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, 19), kBiosSectorNotFound);
  EXPECT_EQ(device.ReadTrack(data.data(), 2, 0, 18), kBiosSectorNotFound);
  EXPECT_EQ(device.WriteTrack(data.data(), 0, 80, 18), kBiosSectorNotFound);
  EXPECT_EQ(device.VerifyTrack(data.data(), 0, 80, 18), kBiosSectorNotFound);
  EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, 0), kBiosBadCommand);
  EXPECT_EQ(device.Transfers(), 5u);
  EXPECT_EQ(device.MediumCommands(), 0u);
}

TEST_F(UsbBlockDeviceTest, UnknownCapacityAndMissingMedium) {
  // 1000 sectors match no known floppy format, which is reported differently from an empty or
  // absent medium. A new device in each line measures the file afresh.
  testing::WriteWholeFile(path_, std::vector<uint8_t>(1000 * 512));
  std::vector<uint8_t> data(18 * 512);
  EXPECT_EQ(BlockDevice(path_).ReadTrack(data.data(), 0, 0, 1), kBiosAddressMarkNotFound);
  testing::WriteWholeFile(path_, {});
  EXPECT_EQ(BlockDevice(path_).ReadTrack(data.data(), 0, 0, 1), kBiosNotReady);
  EXPECT_EQ(BlockDevice(dir_.File("none")).ReadTrack(data.data(), 0, 0, 1), kBiosNotReady);
}

TEST_F(UsbBlockDeviceTest, ResetSeesAChangedMedium) {
  Medium({80, 2, 9});
  BlockDevice device(path_);
  std::vector<uint8_t> data(18 * 512);
  ASSERT_EQ(device.ReadTrack(data.data(), 0, 0, 18), kBiosSectorNotFound);
  // Replaces the file under the open device. The larger medium would allow 18 sectors, but the
  // device still goes by the 9 it measured until Reset.
  Medium({80, 2, 18});
  EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, 18), kBiosSectorNotFound)
      << "the open device keeps the medium it measured";
  device.Reset();
  ASSERT_EQ(device.ReadTrack(data.data(), 0, 0, 18), kBiosOk);
  EXPECT_EQ(data, PatternTrack(0, 0, 18));
}

}  // namespace
}  // namespace trax
