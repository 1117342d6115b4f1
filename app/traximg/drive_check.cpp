#include "app/traximg/drive_check.h"

#include "app/traximg/report.h"

namespace trax {

namespace {
constexpr int16_t kCodeInvalidDrive = 15;    // "Ungültiges Laufwerk %s"
constexpr int16_t kCodeDriveNotReady = 152;  // "Laufwerk %s nicht bereit"
}  // namespace

void RequireDiskInDrive(Platform& platform, Console& errors, uint8_t drive,
                        const std::string& drive_name) {
  switch (platform.drives.Probe(drive, true)) {
    case DriveState::kReady:
      return;
    case DriveState::kNoDrive:
      EndWithFailure(errors, kCodeInvalidDrive, drive_name);
    case DriveState::kNoDisk:
      EndWithFailure(errors, kCodeDriveNotReady, drive_name);
  }
}

}  // namespace trax
