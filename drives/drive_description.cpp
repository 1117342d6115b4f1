/*
 * Describes a drive path by stat and, for device nodes, by reading sysfs. DescribeDrivePath sorts
 * the node into a kind and returns early for missing, emulated and unusable ones; the rest go on
 * to DescribeBlockNode, which finds the hardware's folder from the major and minor numbers. An
 * attribute that cannot be read leaves its field empty and stops nothing else.
 */
#include "drives/drive_description.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "drives/drive_selection.h"

namespace trax {

namespace {

// The first line of a sysfs attribute, blanks at both ends cut; nothing
// for a missing or empty one.
std::optional<std::string> Attribute(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = line.find_last_not_of(" \t\r");
  // For "  AB " first is 2 and last is 3, which gives the two characters "AB".
  return line.substr(first, last - first + 1);
}

std::optional<std::string> RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

}  // namespace

DriveDescription DescribeDrivePath(const std::string& path) {
  return DescribeDrivePath(path, "/sys");
}

DriveDescription DescribeDrivePath(const std::string& path, const std::string& sys) {
  DriveDescription d;
  d.path = path;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    d.kind = "missing";
    return d;
  }
  switch (KindOfNode(info)) {
    case DriveKind::kEmulatedDisk:
      d.kind = "emulated";
      return d;
    case DriveKind::kFloppyController:
      d.kind = "floppy";
      break;
    case DriveKind::kBlockDevice:
      d.kind = "block";
      break;
    default:
      d.kind = "unusable";
      return d;
  }
  DescribeBlockNode(major(info.st_rdev), minor(info.st_rdev), sys, d);
  return d;
}

void DescribeBlockNode(unsigned major_number, unsigned minor_number, const std::string& sys,
                       DriveDescription& d) {
  const std::string node =
      sys + "/dev/block/" + std::to_string(major_number) + ":" + std::to_string(minor_number);
  // Device 8:16 is looked up as dev/block/8:16 under sys. Without a device link there, d keeps the
  // kind it came with.
  const std::optional<std::string> device = RealPath(node + "/device");
  if (!device) return;
  // The search needs the resolved path, since the link's own name does not tell the bus.
  if (d.kind == "block" && device->find("/usb") != std::string::npos) d.kind = "usb";
  d.vendor = Attribute(*device + "/vendor");
  d.model = Attribute(*device + "/model");
  d.serial = Attribute(*device + "/serial");
  // A USB disk's serial number is the USB device's, some folders above.
  for (std::string up = *device; !d.serial && up.size() > sys.size();) {
    const size_t slash = up.rfind('/');
    if (slash == std::string::npos) break;
    up.resize(slash);
    // The attribute idVendor marks the USB device's own folder. The walk ends at the first one
    // even if it has no serial, so the serial of a hub further up is not taken for the drive's.
    if (Attribute(up + "/idVendor")) {
      d.serial = Attribute(up + "/serial");
      break;
    }
  }
}

}  // namespace trax
