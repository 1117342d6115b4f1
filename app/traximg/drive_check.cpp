/*
 * Turns the probed state of a drive into a plain return or the end of the program, so a caller
 * that gets control back found a ready disk.
 */
#include "app/traximg/drive_check.h"

#include "app/traximg/report.h"
#include "messages/codes.h"

namespace trax {

namespace {}  // namespace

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
