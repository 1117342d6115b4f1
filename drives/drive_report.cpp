/*
 * Wraps a drive device so that failed calls leave a diagnostic line while their status passes
 * through unchanged. Each transfer goes to the inner device first and its status then through
 * Checked, which fetches the problem text, drops a repeat of the last one written and hands a new
 * one to ReportDriveProblem. A successful call clears that memory, so the same problem is written
 * again when it returns.
 */
#include "drives/drive_report.h"

#include <utility>

#include "platform/bios_status.h"

namespace trax {

namespace {

std::string DriveName(uint8_t drive) {
  // Drive 2 gives "C:", drive 128, beyond the letters, "drive 128".
  if (drive < 26) return std::string(1, static_cast<char>('A' + drive)) + ":";
  return "drive " + std::to_string(drive);
}

}  // namespace

void ReportDriveProblem(Console& console, const DriveReportSource& source,
                        std::string_view problem) {
  console.WriteErrorText(source.program + ": " + DriveName(source.drive) + " ");
  if (source.path) {
    // An empty variable names no file; shown so that it can be seen.
    console.WriteErrorName(source.path->empty() ? "\"\"" : *source.path);
    console.WriteErrorText(": ");
  }
  console.WriteErrorText(std::string(problem) + " (" + source.origin + ")\n");
}

ReportingDevice::ReportingDevice(std::unique_ptr<DriveDevice> device, Console& console,
                                 DriveReportSource source)
    : device_(std::move(device)), console_(console), source_(std::move(source)) {}

uint8_t ReportingDevice::ReadSectors(uint8_t* buffer, uint8_t head, uint8_t cylinder, uint8_t first,
                                     uint8_t count, uint8_t track_sectors) {
  return Checked(device_->ReadSectors(buffer, head, cylinder, first, count, track_sectors));
}

uint8_t ReportingDevice::WriteTrack(const uint8_t* buffer, uint8_t head, uint8_t cylinder,
                                    uint8_t count) {
  return Checked(device_->WriteTrack(buffer, head, cylinder, count));
}

uint8_t ReportingDevice::VerifyTrack(uint8_t* scratch, uint8_t head, uint8_t cylinder,
                                     uint8_t count) {
  return Checked(device_->VerifyTrack(scratch, head, cylinder, count));
}

uint8_t ReportingDevice::Checked(uint8_t status) {
  if (status == kBiosOk) {
    reported_.clear();
    return status;
  }
  std::string problem = device_->Problem();
  // A failure without a problem text writes nothing and leaves reported_ alone, so it does not
  // make the same problem before and after it appear twice.
  if (!problem.empty() && problem != reported_) {
    ReportDriveProblem(console_, source_, problem);
    reported_ = std::move(problem);
  }
  return status;
}

}  // namespace trax
