#include "drives/drive_description.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace trax::testing {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A sysfs tree as Linux lays it out: /sys/dev/block/MAJ:MIN links to the
// disk's folder, whose "device" link leads to the SCSI device (vendor,
// model), a USB disk's below the USB device that holds the serial number.
TEST(DriveDescriptionTest, SysfsGivesVendorModelAndTheUsbDevicesSerial) {
  TempDir dir;
  const fs::path sys = fs::canonical(dir.path()) / "sys";
  const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
  Put(usb / "idVendor", "0644\n");
  Put(usb / "serial", "  TEAC-4711\n");
  const fs::path scsi = usb / "1-2:1.0/host3/target3:0:0/3:0:0:0";
  Put(scsi / "vendor", "TEAC    \n");
  Put(scsi / "model", "FD-05PUB       \n");
  fs::create_directories(scsi / "block/sdb");
  fs::create_directory_symlink(scsi, scsi / "block/sdb/device");
  fs::create_directories(sys / "dev/block");
  fs::create_directory_symlink(scsi / "block/sdb", sys / "dev/block/8:16");

  const fs::path floppy = sys / "devices/platform/floppy.0";
  fs::create_directories(floppy / "block/fd0");
  fs::create_directory_symlink(floppy, floppy / "block/fd0/device");
  fs::create_directory_symlink(floppy / "block/fd0", sys / "dev/block/2:0");

  DriveDescription usb_drive{"/dev/sdb", "block", {}, {}, {}};
  DescribeBlockNode(8, 16, sys.string(), usb_drive);
  EXPECT_EQ(usb_drive.kind, "usb");
  EXPECT_EQ(usb_drive.vendor, "TEAC");
  EXPECT_EQ(usb_drive.model, "FD-05PUB");
  EXPECT_EQ(usb_drive.serial, "TEAC-4711");

  DriveDescription fd0{"/dev/fd0", "floppy", {}, {}, {}};
  DescribeBlockNode(2, 0, sys.string(), fd0);
  EXPECT_EQ(fd0.kind, "floppy");
  EXPECT_EQ(fd0.vendor, std::nullopt);
  EXPECT_EQ(fd0.model, std::nullopt);
  EXPECT_EQ(fd0.serial, std::nullopt);

  // A block device that is on no USB bus stays "block"; one sysfs does not
  // know is left as it was.
  fs::create_directories(sys / "devices/virtual/block/loop0");
  Put(sys / "devices/virtual/loopdev/model", "loop\n");
  fs::create_directory_symlink(sys / "devices/virtual/loopdev",
                               sys / "devices/virtual/block/loop0/device");
  fs::create_directory_symlink(sys / "devices/virtual/block/loop0", sys / "dev/block/7:0");
  DriveDescription loop{"/dev/loop0", "block", {}, {}, {}};
  DescribeBlockNode(7, 0, sys.string(), loop);
  EXPECT_EQ(loop.kind, "block");
  EXPECT_EQ(loop.model, "loop");
  DriveDescription unknown{"/dev/sdz", "block", {}, {}, {}};
  DescribeBlockNode(8, 99, sys.string(), unknown);
  EXPECT_EQ(unknown.kind, "block");
  EXPECT_EQ(unknown.vendor, std::nullopt);
}

TEST(DriveDescriptionTest, AFileIsAnEmulatedDiskAndNothingAMissingDrive) {
  TempDir dir;
  WriteFileBytes(dir.File("disk.img"), std::vector<uint8_t>(737280));
  EXPECT_EQ(DescribeDrivePath(dir.File("disk.img")).kind, "emulated");
  EXPECT_EQ(DescribeDrivePath(dir.File("none.img")).kind, "missing");
  EXPECT_EQ(DescribeDrivePath(dir.path()).kind, "unusable");
}

}  // namespace
}  // namespace trax::testing
