#include "drives/drive_selection.h"

#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <iterator>
#include <utility>

#include "drives/block_device.h"
#include "drives/emulated_disk.h"
#include "drives/floppy_controller.h"
#include "drives/unusable_drive.h"
#include "floppy/bios_status.h"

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

  // By stat, as KindOfPath looks: a FIFO or device is never opened for it.
  std::optional<FileIdentity> Identity(uint8_t drive) override {
    std::optional<std::string> path = DrivePath(drive, environment_);
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  }

 private:
  EnvironmentLookup environment_;
  std::array<std::unique_ptr<DriveDevice>, 256> devices_;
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

std::unique_ptr<DriveDevice> MakeFloppyControllerDevice(const std::string& path) {
  return std::make_unique<FloppyControllerDevice>(path);
}

std::unique_ptr<DriveDevice> MakeBlockDevice(const std::string& path) {
  return std::make_unique<BlockDevice>(path);
}

std::unique_ptr<DriveSet> MakeSystemDrives(const EnvironmentLookup& environment) {
  return std::make_unique<SystemDrives>(environment);
}

}  // namespace trax
