#include "platform/system_drives.h"

#include <array>
#include <utility>

#include "floppy/bios_status.h"
#include "platform/drive_selection.h"
#include "platform/unusable_drive.h"

namespace trax {

namespace {

// Each drive's device is made at its first use, once: the path is looked at
// only when the program reaches the drive, after the user has inserted the
// disk (or put the file in place).
class SystemDrives : public DriveSet {
 public:
  explicit SystemDrives(EnvironmentLookup environment) : environment_(std::move(environment)) {}

  DriveDevice& Device(uint8_t drive) override {
    std::unique_ptr<DriveDevice>& device = devices_[drive];
    if (!device) {
      std::optional<std::string> path = DrivePath(drive, environment_);
      device = path ? MakeDriveDevice(*path) : std::make_unique<UnusableDrive>(kBiosNotReady);
    }
    return *device;
  }

 private:
  EnvironmentLookup environment_;
  std::array<std::unique_ptr<DriveDevice>, 256> devices_;
};

}  // namespace

std::unique_ptr<DriveSet> MakeSystemDrives(const EnvironmentLookup& environment) {
  return std::make_unique<SystemDrives>(environment);
}

}  // namespace trax
