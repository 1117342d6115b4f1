/*
 * Turns a refused claim into the end of the program, so callers have no result to check.
 */
#include "app/drive_claim.h"

#include "messages/codes.h"
#include "messages/messages.h"

namespace trax {

void ClaimDrive(Platform& platform, Console& report, uint8_t drive, const std::string& drive_name,
                bool writing) {
  if (!platform.drives.Claim(drive, writing)) FatalError(report, kCodeDriveNotReady, drive_name);
}

}  // namespace trax
