#include "drives/drive_selection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>

#include <array>
#include <cerrno>
#include <iterator>
#include <utility>

#include "drives/block_device.h"
#include "drives/drive_description.h"
#include "drives/drive_report.h"
#include "drives/emulated_disk.h"
#include "drives/errno_to_bios_status.h"
#include "drives/floppy_controller.h"
#include "drives/unusable_drive.h"
#include "platform/bios_status.h"
#include "platform/posix/unique_fd.h"

namespace trax {

namespace {

struct DriveDefault {
  const char* variable;
  const char* path;
  const char* bad_variable;
};

constexpr DriveDefault kDriveDefaults[] = {
    {"TRAX_DRIVE_A", "/dev/fd0", "TRAX_DRIVE_A_BAD"},
    {"TRAX_DRIVE_B", "/dev/fd1", "TRAX_DRIVE_B_BAD"},
};

// Each drive's device is made at its first use, once: the path is looked at
// only when the program reaches the drive, after the user has inserted the
// disk (or put the file in place).
class SystemDrives : public DriveSet {
 public:
  SystemDrives(EnvironmentLookup environment, Console* diagnostics, std::string program)
      : environment_(std::move(environment)),
        diagnostics_(diagnostics),
        program_(std::move(program)) {}

  DriveDevice& Device(uint8_t drive) override {
    std::unique_ptr<DriveDevice>& device = devices_[drive];
    if (!device) {
      std::optional<std::string> path = DrivePath(drive, environment_);
      DriveBadSectors bad = BadSectorsOfDrive(drive, environment_);
      if (!path) {
        device = std::make_unique<UnusableDrive>(kBiosNotReady, "no such drive");
      } else if (!bad.problem.empty()) {
        // Never a disk without the failures the user asked for.
        device = std::make_unique<UnusableDrive>(kBiosBadCommand, bad.problem);
      } else {
        device = MakeDriveDevice(*path, std::move(bad.list), bad.variable);
      }
      if (diagnostics_ != nullptr) {
        device = std::make_unique<ReportingDevice>(std::move(device), *diagnostics_,
                                                   Source(drive, std::move(path)));
      }
    }
    return *device;
  }

  // Only an emulated disk's size is plain to see before writing; a real
  // disk tells its size by failing where it ends.
  void NoteImageBytes(uint8_t drive, uint64_t image_bytes) override {
    std::optional<std::string> path = DrivePath(drive, environment_);
    struct stat info {};
    if (diagnostics_ == nullptr || !path || ::stat(path->c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) == image_bytes) {
      return;
    }
    ReportDriveProblem(*diagnostics_, Source(drive, std::move(path)),
                       "the emulated disk has " + std::to_string(info.st_size) +
                           " bytes, the image " + std::to_string(image_bytes));
  }

  // The claim goes too: it locks the node of the disk that was in the
  // drive, and the next disk (a file put in its place) is another node.
  void Release(uint8_t drive) override {
    devices_[drive].reset();
    claims_[drive] = UniqueFd();
  }

  std::optional<DriveDescription> Describe(uint8_t drive) override {
    std::optional<std::string> path = DrivePath(drive, environment_);
    if (!path) return std::nullopt;
    return DescribeDrivePath(*path);
  }

  // A lock on the file or device node itself, which every program using
  // the drive takes, and for writing to a block device an exclusive open,
  // which the kernel refuses while it is mounted or held so by another.
  bool Claim(uint8_t drive, bool writing) override {
    std::optional<std::string> path = DrivePath(drive, environment_);
    struct stat info {};
    if (!path || claims_[drive].valid() || ::stat(path->c_str(), &info) != 0 ||
        (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))) {
      return true;
    }
    const int exclusive = writing && S_ISBLK(info.st_mode) ? O_EXCL : 0;
    UniqueFd node(::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | exclusive));
    if (!node.valid()) {
      if (errno != EBUSY) return true;
      return InUse(drive, std::move(path), "in use: mounted or held by another program");
    }
    if (::flock(node.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return true;  // a file system without such locks
      return InUse(drive, std::move(path), "in use by another program");
    }
    claims_[drive] = std::move(node);
    return true;
  }

  DriveState Probe(uint8_t drive, bool report) override {
    std::optional<std::string> path = DrivePath(drive, environment_);
    const DriveProbe probe = ProbeDrive(drive, environment_);
    if (report && probe.state != DriveState::kReady && diagnostics_ != nullptr) {
      ReportDriveProblem(*diagnostics_, Source(drive, std::move(path)), probe.problem);
    }
    return probe.state;
  }

  std::optional<uint64_t> DiskBytes(uint8_t drive) override {
    std::optional<std::string> path = DrivePath(drive, environment_);
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) return static_cast<uint64_t>(info.st_size);
    if (KindOfNode(info) == DriveKind::kBlockDevice) return BlockDeviceBytes(*path);
    return std::nullopt;
  }

  // By stat, as KindOfPath looks: a FIFO or device is never opened for it.
  std::optional<FileIdentity> Identity(uint8_t drive) override {
    std::optional<std::string> path = DrivePath(drive, environment_);
    struct stat info {};
    if (!path || ::stat(path->c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  }

 private:
  DriveReportSource Source(uint8_t drive, std::optional<std::string> path) const {
    return {program_, drive, std::move(path), DrivePathOrigin(drive, environment_)};
  }

  bool InUse(uint8_t drive, std::optional<std::string> path, const std::string& problem) {
    if (diagnostics_ != nullptr)
      ReportDriveProblem(*diagnostics_, Source(drive, std::move(path)), problem);
    return false;
  }

  EnvironmentLookup environment_;
  Console* diagnostics_;
  std::string program_;
  std::array<std::unique_ptr<DriveDevice>, 256> devices_;
  std::array<UniqueFd, 256> claims_;
};

}  // namespace

std::optional<std::string> DrivePath(uint8_t drive, const EnvironmentLookup& environment) {
  if (drive >= std::size(kDriveDefaults)) return std::nullopt;
  const DriveDefault& row = kDriveDefaults[drive];
  const char* value = environment ? environment(row.variable) : nullptr;
  return std::string(value != nullptr ? value : row.path);
}

std::string DrivePathOrigin(uint8_t drive, const EnvironmentLookup& environment) {
  if (drive >= std::size(kDriveDefaults)) return "only A: and B: have a device";
  const char* variable = kDriveDefaults[drive].variable;
  const char* value = environment ? environment(variable) : nullptr;
  if (value == nullptr) return std::string(variable) + " is not set";
  return *value == '\0' ? std::string(variable) + " is empty" : std::string("from ") + variable;
}

DriveBadSectors BadSectorsOfDrive(uint8_t drive, const EnvironmentLookup& environment) {
  DriveBadSectors result;
  if (drive >= std::size(kDriveDefaults)) return result;
  result.variable = kDriveDefaults[drive].bad_variable;
  const char* value = environment ? environment(result.variable.c_str()) : nullptr;
  if (value == nullptr) return result;
  std::string error;
  result.list = BadSectors::Parse(value, &error);
  if (!result.list) result.problem = result.variable + " is malformed: " + error;
  return result;
}

DriveProbe ProbeDrive(uint8_t drive, const EnvironmentLookup& environment) {
  const std::optional<std::string> path = DrivePath(drive, environment);
  if (!path) return {DriveState::kNoDrive, "no such drive"};
  if (path->empty()) return {DriveState::kNoDrive, "no path names the drive"};
  if (DriveBadSectors bad = BadSectorsOfDrive(drive, environment); !bad.problem.empty()) {
    return {DriveState::kNoDrive, bad.problem};
  }
  const char* value = environment ? environment(kDriveDefaults[drive].variable) : nullptr;
  int error_number = 0;
  switch (KindOfPath(*path, &error_number)) {
    case DriveKind::kEmulatedDisk:
      return {DriveState::kReady, {}};
    case DriveKind::kFloppyController:
    case DriveKind::kBlockDevice:
      return ProbeBlockDevice(*path);
    case DriveKind::kMissing:
      // A path the user named is a drive waiting for its disk (file); the
      // default device missing is a machine without that drive.
      return {value != nullptr ? DriveState::kNoDisk : DriveState::kNoDrive,
              SystemErrorText(error_number)};
    case DriveKind::kUnusable:
      break;
  }
  return {DriveState::kNoDrive, SystemErrorText(error_number)};
}

DriveKind KindOfNode(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return DriveKind::kEmulatedDisk;
  if (S_ISBLK(info.st_mode)) {
    return major(info.st_rdev) == kFloppyMajor ? DriveKind::kFloppyController
                                               : DriveKind::kBlockDevice;
  }
  return DriveKind::kUnusable;
}

DriveKind KindOfPath(const std::string& path, int* error_number) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (error_number != nullptr) *error_number = errno;
    return errno == ENOENT || errno == ENOTDIR ? DriveKind::kMissing : DriveKind::kUnusable;
  }
  const DriveKind kind = KindOfNode(info);
  // No system call failed; the system's words for what the node is not.
  if (kind == DriveKind::kUnusable && error_number != nullptr) {
    *error_number = S_ISDIR(info.st_mode) ? EISDIR : ENOTBLK;
  }
  return kind;
}

std::unique_ptr<DriveDevice> MakeDriveDevice(const std::string& path, std::optional<BadSectors> bad,
                                             std::string bad_origin) {
  int error_number = 0;
  switch (KindOfPath(path, &error_number)) {
    case DriveKind::kEmulatedDisk:
      return std::make_unique<EmulatedDisk>(path, std::move(bad), std::move(bad_origin));
    case DriveKind::kFloppyController:
      return MakeFloppyControllerDevice(path);
    case DriveKind::kBlockDevice:
      return MakeBlockDevice(path);
    case DriveKind::kMissing:
      return std::make_unique<UnusableDrive>(kBiosNotReady, SystemErrorText(error_number));
    case DriveKind::kUnusable:
      break;
  }
  return std::make_unique<UnusableDrive>(kBiosControllerFailure, SystemErrorText(error_number));
}

std::unique_ptr<DriveDevice> MakeFloppyControllerDevice(const std::string& path) {
  return std::make_unique<FloppyControllerDevice>(path);
}

std::unique_ptr<DriveDevice> MakeBlockDevice(const std::string& path) {
  return std::make_unique<BlockDevice>(path);
}

std::unique_ptr<DriveSet> MakeSystemDrives(const EnvironmentLookup& environment,
                                           Console* diagnostics, std::string program) {
  return std::make_unique<SystemDrives>(environment, diagnostics, std::move(program));
}

}  // namespace trax
