// The device conformance suite against the Linux devices inside a QEMU
// guest, selected by environment variables naming their paths:
//   TRAX_CONFORMANCE_FLOPPY, TRAX_CONFORMANCE_FLOPPY_RO  floppy driver drives
//   TRAX_CONFORMANCE_USB, TRAX_CONFORMANCE_USB_RO        USB disks
//   TRAX_CONFORMANCE_GEOMETRY  the media's geometry, CYLxHEADSxSECTORS
//                              (80x2x18 without it)
//   TRAX_CONFORMANCE_FLOPPY_WAY     raw or block: how the floppy device must
//                                   reach the disk
//   TRAX_CONFORMANCE_FLOPPY_PROBES  driver commands its first read may take
//   TRAX_CONFORMANCE_EMPTY          a floppy drive without a disk
//   TRAX_CONFORMANCE_NO_ACCESS      a floppy drive this user may not open
//   TRAX_CONFORMANCE_PROTECTED      any drive with a write-protected medium
//   TRAX_CONFORMANCE_READ_ACCESS    a floppy drive this user may only read
// Without them no test runs. With --write-pattern FILE GEOMETRY it writes
// the suite's pattern medium for the host to attach instead.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "drives/block_device.h"
#include "drives/drive_selection.h"
#include "drives/floppy_controller.h"
#include "support/device_conformance.h"

namespace trax::testing {
namespace {

bool ParseGeometry(const char* text, MediumGeometry& geometry) {
  unsigned cylinders = 0, heads = 0, sectors = 0;
  if (text == nullptr || std::sscanf(text, "%ux%ux%u", &cylinders, &heads, &sectors) != 3) {
    return false;
  }
  if (cylinders == 0 || cylinders > 255 || heads == 0 || heads > 2 || sectors == 0 ||
      sectors > 63) {
    return false;
  }
  geometry = {static_cast<uint8_t>(cylinders), static_cast<uint8_t>(heads),
              static_cast<uint8_t>(sectors)};
  return true;
}

MediumGeometry Geometry() {
  MediumGeometry geometry{80, 2, 18};
  const char* text = std::getenv("TRAX_CONFORMANCE_GEOMETRY");
  if (text != nullptr && !ParseGeometry(text, geometry)) {
    std::fprintf(stderr, "TRAX_CONFORMANCE_GEOMETRY '%s' is no CYLxHEADSxSECTORS\n", text);
    std::abort();
  }
  return geometry;
}

using Factory = std::unique_ptr<DriveDevice> (*)(const std::string&);

void AddTarget(std::vector<DeviceTarget>& targets, const char* name, const char* variable,
               const char* protected_variable, Factory make) {
  const char* path = std::getenv(variable);
  if (path == nullptr) return;
  const char* protected_path = std::getenv(protected_variable);
  const std::string writable = path;
  const std::string read_only = protected_path != nullptr ? protected_path : "";
  targets.push_back({name, Geometry(), [writable, make] { return make(writable); },
                     [read_only, make]() -> std::unique_ptr<DriveDevice> {
                       if (read_only.empty()) return nullptr;
                       return make(read_only);
                     }});
}

std::vector<DeviceTarget> LinuxTargets() {
  std::vector<DeviceTarget> targets;
  AddTarget(targets, "LinuxFloppy", "TRAX_CONFORMANCE_FLOPPY", "TRAX_CONFORMANCE_FLOPPY_RO",
            &MakeFloppyControllerDevice);
  AddTarget(targets, "UsbBlockDevice", "TRAX_CONFORMANCE_USB", "TRAX_CONFORMANCE_USB_RO",
            &MakeBlockDevice);
  return targets;
}

INSTANTIATE_TEST_SUITE_P(Linux, DeviceConformanceTest, ::testing::ValuesIn(LinuxTargets()),
                         DeviceTargetName);

// The floppy device took the way the guest's driver offers, probed the data
// rate on its first read only, and makes one driver command per transfer
// after that.
class FloppyWayTest : public ::testing::Test {
 public:
  FloppyWayTest(std::string path, std::string way, uint32_t probes)
      : path_(std::move(path)), way_(std::move(way)), probes_(probes) {}

  void TestBody() override {
    FloppyControllerDevice device(path_);
    std::vector<uint8_t> buffer(size_t{Geometry().sectors} * 512);
    ASSERT_EQ(device.ReadTrack(buffer.data(), 0, 0, 1), 0);
    const auto expected = way_ == "raw" ? FloppyControllerDevice::Way::kRawCommands
                                        : FloppyControllerDevice::Way::kBlock;
    EXPECT_EQ(device.way(), expected) << "expected the " << way_ << " way";
    EXPECT_EQ(device.MediumCommands(), probes_) << "commands of the first read";
    ASSERT_EQ(device.ReadTrack(buffer.data(), 1, 3, Geometry().sectors), 0);
    EXPECT_EQ(buffer, PatternTrack(3, 1, Geometry().sectors));
    EXPECT_EQ(device.MediumCommands(), probes_ + 1) << "a second read is one command";
    EXPECT_EQ(device.Transfers(), 2u);
  }

 private:
  std::string path_;
  std::string way_;
  uint32_t probes_;
};

void RegisterFloppyWayTest() {
  const char* path = std::getenv("TRAX_CONFORMANCE_FLOPPY");
  const char* way = std::getenv("TRAX_CONFORMANCE_FLOPPY_WAY");
  if (path == nullptr || way == nullptr) return;
  const char* probes_text = std::getenv("TRAX_CONFORMANCE_FLOPPY_PROBES");
  const uint32_t probes =
      probes_text != nullptr ? static_cast<uint32_t>(std::atoi(probes_text)) : 1;
  const std::string p = path, w = way;
  ::testing::RegisterTest(
      "LinuxFloppyWay", w.c_str(), nullptr, nullptr, __FILE__, __LINE__,
      [p, w, probes]() -> ::testing::Test* { return new FloppyWayTest(p, w, probes); });
}

// What QEMU's controller lets the floppy device show of refusals: a head
// the controller cannot select on both ways, and on the raw way a sector
// count past the end of the track (seen by the residue). Cylinders past the
// disk's last read without an error there, and the block way gets sectors
// past the track from the next side.
class FloppyRefusalTest : public ::testing::Test {
 public:
  FloppyRefusalTest(std::string path, bool raw) : path_(std::move(path)), raw_(raw) {}

  void TestBody() override {
    FloppyControllerDevice device(path_);
    const uint8_t sectors = Geometry().sectors;
    std::vector<uint8_t> data = PatternTrack(0, 0, static_cast<uint8_t>(sectors + 1));
    EXPECT_EQ(device.ReadTrack(data.data(), 2, 0, sectors), 0x04);
    EXPECT_EQ(device.WriteTrack(data.data(), 2, 0, sectors), 0x04);
    EXPECT_EQ(device.VerifyTrack(data.data(), 2, 0, sectors), 0x04);
    if (raw_) {
      EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, static_cast<uint8_t>(sectors + 1)), 0x04);
      EXPECT_EQ(device.VerifyTrack(data.data(), 0, 0, static_cast<uint8_t>(sectors + 1)), 0x04);
    }
    std::vector<uint8_t> track(size_t{sectors} * 512);
    ASSERT_EQ(device.ReadTrack(track.data(), 1, 0, sectors), 0);
    EXPECT_EQ(track, PatternTrack(0, 1, sectors)) << "the next side is untouched";
  }

 private:
  std::string path_;
  bool raw_;
};

// An empty drive answers "not ready" at once, for every transfer, on
// whichever way the driver offers.
class EmptyDriveTest : public ::testing::Test {
 public:
  explicit EmptyDriveTest(std::string path) : path_(std::move(path)) {}

  void TestBody() override {
    FloppyControllerDevice device(path_);
    std::vector<uint8_t> data(18 * 512);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, 1), 0x80);
    EXPECT_EQ(device.WriteTrack(data.data(), 0, 1, 18), 0x80);
    EXPECT_EQ(device.VerifyTrack(data.data(), 0, 1, 18), 0x80);
    device.Reset();
    EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, 18), 0x80);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  }

 private:
  std::string path_;
};

// A drive the user may not open is not ready for reading and protected for
// writing; one the user may only read is read on the block way, whatever the
// kernel offers, and protected for writing.
class AccessTest : public ::testing::Test {
 public:
  AccessTest(std::string path, bool may_read) : path_(std::move(path)), may_read_(may_read) {}

  void TestBody() override {
    FloppyControllerDevice device(path_);
    std::vector<uint8_t> data(18 * 512);
    if (may_read_) {
      EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, 1), 0);
      EXPECT_EQ(data[510], 0x55);
      EXPECT_EQ(data[511], 0xAA);
      EXPECT_EQ(device.ReadTrack(data.data(), 1, 79, 18), 0);
      EXPECT_EQ(device.way(), FloppyControllerDevice::Way::kBlock);
    } else {
      EXPECT_EQ(device.ReadTrack(data.data(), 0, 0, 1), 0x80);
    }
    EXPECT_EQ(device.WriteTrack(data.data(), 0, 1, 18), 0x03);
  }

 private:
  std::string path_;
  bool may_read_;
};

// A write-protected medium answers 0x03, the BIOS's own status for it, and
// still reads.
class ProtectedTest : public ::testing::Test {
 public:
  explicit ProtectedTest(std::string path) : path_(std::move(path)) {}

  void TestBody() override {
    std::unique_ptr<DriveDevice> device = MakeDriveDevice(path_);
    std::vector<uint8_t> data(18 * 512);
    EXPECT_EQ(device->ReadTrack(data.data(), 0, 0, 1), 0);
    EXPECT_EQ(device->ReadTrack(data.data(), 0, 1, 18), 0);
    EXPECT_EQ(device->WriteTrack(data.data(), 0, 1, 18), 0x03);
    device->Reset();
    EXPECT_EQ(device->WriteTrack(data.data(), 0, 1, 18), 0x03);
    EXPECT_EQ(device->VerifyTrack(data.data(), 0, 1, 18), 0);
  }

 private:
  std::string path_;
};

void RegisterFloppyTests() {
  if (const char* protected_path = std::getenv("TRAX_CONFORMANCE_PROTECTED")) {
    const std::string p = protected_path;
    ::testing::RegisterTest("LinuxProtected", "Status", nullptr, nullptr, __FILE__, __LINE__,
                            [p]() -> ::testing::Test* { return new ProtectedTest(p); });
  }
  for (const bool may_read : {false, true}) {
    const char* access =
        std::getenv(may_read ? "TRAX_CONFORMANCE_READ_ACCESS" : "TRAX_CONFORMANCE_NO_ACCESS");
    if (access == nullptr) continue;
    const std::string p = access;
    ::testing::RegisterTest(
        "LinuxFloppyAccess", may_read ? "ReadOnly" : "None", nullptr, nullptr, __FILE__, __LINE__,
        [p, may_read]() -> ::testing::Test* { return new AccessTest(p, may_read); });
  }
  const char* path = std::getenv("TRAX_CONFORMANCE_FLOPPY");
  const char* way = std::getenv("TRAX_CONFORMANCE_FLOPPY_WAY");
  if (path != nullptr && way != nullptr) {
    const std::string p = path;
    const bool raw = std::string(way) == "raw";
    ::testing::RegisterTest(
        "LinuxFloppyRefusals", way, nullptr, nullptr, __FILE__, __LINE__,
        [p, raw]() -> ::testing::Test* { return new FloppyRefusalTest(p, raw); });
  }
  const char* empty = std::getenv("TRAX_CONFORMANCE_EMPTY");
  if (empty != nullptr) {
    const std::string p = empty;
    ::testing::RegisterTest("LinuxFloppyEmpty", "NotReady", nullptr, nullptr, __FILE__, __LINE__,
                            [p]() -> ::testing::Test* { return new EmptyDriveTest(p); });
  }
}

int WritePattern(const char* file, const char* geometry_text) {
  MediumGeometry geometry{};
  if (!ParseGeometry(geometry_text, geometry)) {
    std::fprintf(stderr, "'%s' is no CYLxHEADSxSECTORS\n", geometry_text);
    return 2;
  }
  const std::vector<uint8_t> medium = PatternMedium(geometry);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(medium.data()),
            static_cast<std::streamsize>(medium.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace trax::testing

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-pattern") {
    return trax::testing::WritePattern(argv[2], argv[3]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  trax::testing::RegisterFloppyWayTest();
  trax::testing::RegisterFloppyTests();
  return RUN_ALL_TESTS();
}
