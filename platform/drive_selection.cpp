#include "platform/drive_selection.h"

#include <sys/sysmacros.h>

#include <cerrno>
#include <iterator>

#include "floppy/bios_status.h"
#include "platform/emulated_disk.h"
#include "platform/linux_devices.h"
#include "platform/unusable_drive.h"

namespace trax {

namespace {

struct DriveDefault {
  const char* variable;
  const char* path;
};

constexpr DriveDefault kDriveDefaults[] = {
    {"TRAX_DRIVE_A", "/dev/fd0"},
    {"TRAX_DRIVE_B", "/dev/fd1"},
};

}  // namespace

std::optional<std::string> DrivePath(uint8_t drive, const EnvironmentLookup& environment) {
  if (drive >= std::size(kDriveDefaults)) return std::nullopt;
  const DriveDefault& row = kDriveDefaults[drive];
  const char* value = environment ? environment(row.variable) : nullptr;
  return std::string(value != nullptr ? value : row.path);
}

DriveKind KindOfNode(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return DriveKind::kEmulatedDisk;
  if (S_ISBLK(info.st_mode)) {
    return major(info.st_rdev) == kFloppyMajor ? DriveKind::kFloppyController
                                               : DriveKind::kBlockDevice;
  }
  return DriveKind::kUnusable;
}

DriveKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? DriveKind::kMissing : DriveKind::kUnusable;
  }
  return KindOfNode(info);
}

std::unique_ptr<DriveDevice> MakeDriveDevice(const std::string& path) {
  switch (KindOfPath(path)) {
    case DriveKind::kEmulatedDisk:
      return std::make_unique<EmulatedDisk>(path);
    case DriveKind::kFloppyController:
      return MakeFloppyControllerDevice(path);
    case DriveKind::kBlockDevice:
      return MakeBlockDevice(path);
    case DriveKind::kMissing:
      return std::make_unique<UnusableDrive>(kBiosNotReady);
    case DriveKind::kUnusable:
      break;
  }
  return std::make_unique<UnusableDrive>(kBiosControllerFailure);
}

}  // namespace trax
