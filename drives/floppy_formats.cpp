#include "drives/floppy_formats.h"

#include <vector>

#include "floppy/disk_formats.h"

namespace trax {

std::span<const FloppyFormat> FloppyFormats() {
  // The formats that name their size: 20 x 84 is left out, since it is
  // 1680 KiB like 21 x 80 and a size can name only one geometry.
  static const std::vector<FloppyFormat> formats = [] {
    std::vector<FloppyFormat> out;
    for (const DiskFormat& f : DiskFormats()) {
      if (f.names_its_size) out.push_back({f.size_kb, f.cylinders, f.heads, f.sectors_per_track});
    }
    return out;
  }();
  return formats;
}

const FloppyFormat* FindFloppyFormat(int64_t size_bytes) {
  for (const FloppyFormat& format : FloppyFormats()) {
    if (FormatBytes(format) == size_bytes) return &format;
  }
  return nullptr;
}

}  // namespace trax
