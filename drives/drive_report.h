#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/drive_device.h"

namespace trax {

// What a drive's diagnostics name: the program, the drive, the path tried
// (none for a drive without one) and where that path came from.
struct DriveReportSource {
  std::string program;  // "trax", "traximg"
  uint8_t drive = 0;    // 0 = A:
  std::optional<std::string> path;
  std::string origin;  // "TRAX_DRIVE_A is not set", ...
};

// Writes one line on the console's standard error:
//   PROGRAM: A: PATH: PROBLEM (ORIGIN)
// the path as the bytes it is; without a path, "PROGRAM: C: PROBLEM (ORIGIN)".
void ReportDriveProblem(Console& console, const DriveReportSource& source,
                        std::string_view problem);

// Passes every call on to `device` and, after a failed attempt, reports the
// device's Problem() on standard error; each problem once in a row, so seven
// attempts that fail alike give one line. Standard output is never touched.
class ReportingDevice : public DriveDevice {
 public:
  ReportingDevice(std::unique_ptr<DriveDevice> device, Console& console, DriveReportSource source);

  uint8_t ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first, uint8_t count,
                      uint8_t track_sectors) override;
  uint8_t WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t count) override;
  uint8_t VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder, uint8_t count) override;
  void Reset() override { device_->Reset(); }
  uint8_t Flush() override { return Checked(device_->Flush()); }
  uint32_t Transfers() const override { return device_->Transfers(); }
  std::string Problem() const override { return device_->Problem(); }

  // The device that does the work (for counting its commands).
  const DriveDevice& inner() const { return *device_; }

 private:
  uint8_t Checked(uint8_t status);

  std::unique_ptr<DriveDevice> device_;
  Console& console_;
  DriveReportSource source_;
  std::string reported_;  // the problem of the last line written
};

}  // namespace trax
