#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/drive_device.h"

namespace trax::testing {

// What every drive device must do, checked through the DriveDevice
// interface alone: reads of a known pattern, writes read back, verify after
// a write, refusal of a sector count, head or cylinder the medium lacks,
// write protection, one counted transfer per call.
//
// A target describes one kind of device on a medium of known geometry
// holding the pattern (PatternMedium: the whole medium in track-side
// order). The suite writes on cylinders 1 and 2 only, and writes back the
// pattern before a test ends, so one medium can serve every test and every
// run; the first and last track sides are only ever rewritten with the
// pattern itself.
//
// Adding an instantiation, in a test file linked with this suite:
//
//   std::vector<DeviceTarget> MyTargets();   // builds the targets
//   INSTANTIATE_TEST_SUITE_P(MyDevice, DeviceConformanceTest,
//                            ::testing::ValuesIn(MyTargets()), DeviceTargetName);
//
// A device that exists only in some places (the Linux floppy driver or a
// USB drive inside a QEMU guest) is selected by an environment variable
// naming its path, say TRAX_CONFORMANCE_FLOPPY=/dev/fd0 and, for the
// write-protected medium, TRAX_CONFORMANCE_FLOPPY_RO=/dev/fd1; MyTargets()
// reads the variables at start-up and builds a target whose factories call
// the device's Make...Device(path). The host writes PatternMedium() of the
// target's geometry into the images it attaches (the protected one
// read-only). Without the variables MyTargets() returns no target and the
// instantiation runs no tests, so the harness that boots the guest must
// check that the suite's tests ran (their names are on the output).
struct MediumGeometry {
  uint8_t cylinders;
  uint8_t heads;
  uint8_t sectors;  // per track
};

struct DeviceTarget {
  std::string name;  // letters, digits and underscores: part of the test names
  MediumGeometry geometry;
  // A new device on a writable medium holding the pattern, called once per
  // test; it may stand on the same medium every time.
  std::function<std::unique_ptr<DriveDevice>()> writable;
  // A new device on a write-protected medium holding the pattern.
  std::function<std::unique_ptr<DriveDevice>()> write_protected;
};

// Byte `offset` of sector `sector` (from 1) of `head`, `cylinder` of a
// medium holding the pattern. Each sector begins with its own address, so
// no two sectors of a medium are alike.
uint8_t PatternByte(uint8_t cylinder, uint8_t head, uint8_t sector, uint16_t offset);
// Sectors 1..count of one track side.
std::vector<uint8_t> PatternTrack(uint8_t cylinder, uint8_t head, uint8_t count);
// The whole medium, track side after track side.
std::vector<uint8_t> PatternMedium(const MediumGeometry& geometry);

void PrintTo(const DeviceTarget& target, std::ostream* out);
std::string DeviceTargetName(const ::testing::TestParamInfo<DeviceTarget>& info);

class DeviceConformanceTest : public ::testing::TestWithParam<DeviceTarget> {
 protected:
  void SetUp() override;

  const MediumGeometry& geometry() const { return GetParam().geometry; }
  uint8_t last_cylinder() const { return static_cast<uint8_t>(geometry().cylinders - 1); }
  uint8_t last_head() const { return static_cast<uint8_t>(geometry().heads - 1); }
  // One read of a whole track side (or of `count` sectors); the status is
  // checked by the caller through `status`.
  std::vector<uint8_t> Read(DriveDevice& device, uint8_t head, uint8_t cylinder, uint8_t count,
                            uint8_t& status);
  // Writes the pattern back over a track side a test changed.
  void Restore(uint8_t head, uint8_t cylinder);

  std::unique_ptr<DriveDevice> device_;
};

}  // namespace trax::testing
