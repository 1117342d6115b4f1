#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/traximg/rescue_image.h"
#include "geometry/disk_formats.h"
#include "geometry/geometry.h"
#include "platform/platform.h"

namespace trax {

// The geometry a rescue reads the disk with, and the disk's boot sector
// when that is where the geometry came from (it is data read like any
// other and goes into the image).
struct RescueGeometry {
  Geometry geometry;
  std::vector<uint8_t> boot_sector;  // empty unless read from the disk
};

// In this order: the table row of `--size` (`size`, when given); the
// image's own boot sector at a resume that has read it, so the disk need
// not be asked again; else the disk's boot sector. A boot sector that gives
// no geometry a copy can read ends the program (status 100) with a pointer
// to --size.
RescueGeometry FindRescueGeometry(Platform& platform, Console& errors, uint8_t drive,
                                  const std::string& drive_name, const DiskFormat* size,
                                  bool resume, RescueImage& image);

}  // namespace trax
