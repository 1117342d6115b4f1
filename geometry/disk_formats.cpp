#include "geometry/disk_formats.h"

#include <algorithm>
#include <vector>

namespace trax {

namespace {

constexpr Geometry Chs(uint8_t cylinders, uint8_t heads, uint8_t sectors_per_track) {
  return Geometry::OfCylinders(cylinders, heads, sectors_per_track);
}

// Root entries and media follow the sectors per track; sectors per FAT is the
// smallest count whose 12-bit entries cover every data cluster plus the two
// reserved entries. The 40-cylinder formats and 2.88 MB are the PC's
// standard ones with their usual cluster sizes.
constexpr DiskFormat kFormats[] = {
    // KB, {cylinders, heads, sectors per track}, sectors per cluster, root, media, sectors per FAT
    {160, Chs(40, 1, 8), 1, 64, 0xFE, 1, true},     {180, Chs(40, 1, 9), 1, 64, 0xFC, 2, true},
    {320, Chs(40, 2, 8), 2, 112, 0xFF, 1, true},    {360, Chs(40, 2, 9), 2, 112, 0xFD, 2, true},
    {720, Chs(80, 2, 9), 1, 112, 0xF9, 5, true},    {729, Chs(81, 2, 9), 1, 112, 0xF9, 5, true},
    {738, Chs(82, 2, 9), 1, 112, 0xF9, 5, true},    {747, Chs(83, 2, 9), 1, 112, 0xF9, 5, true},
    {756, Chs(84, 2, 9), 1, 112, 0xF9, 5, true},    {800, Chs(80, 2, 10), 1, 112, 0xF9, 5, true},
    {810, Chs(81, 2, 10), 1, 112, 0xF9, 5, true},   {820, Chs(82, 2, 10), 1, 112, 0xF9, 5, true},
    {830, Chs(83, 2, 10), 1, 112, 0xF9, 5, true},   {840, Chs(84, 2, 10), 1, 112, 0xF9, 5, true},
    {1200, Chs(80, 2, 15), 1, 224, 0xF9, 7, true},  {1215, Chs(81, 2, 15), 1, 224, 0xF9, 8, true},
    {1230, Chs(82, 2, 15), 1, 224, 0xF9, 8, true},  {1245, Chs(83, 2, 15), 1, 224, 0xF9, 8, true},
    {1260, Chs(84, 2, 15), 1, 224, 0xF9, 8, true},  {1360, Chs(80, 2, 17), 1, 224, 0xF9, 8, true},
    {1377, Chs(81, 2, 17), 1, 224, 0xF9, 8, true},  {1394, Chs(82, 2, 17), 1, 224, 0xF9, 9, true},
    {1411, Chs(83, 2, 17), 1, 224, 0xF9, 9, true},  {1428, Chs(84, 2, 17), 1, 224, 0xF9, 9, true},
    {1440, Chs(80, 2, 18), 1, 224, 0xF0, 9, true},  {1458, Chs(81, 2, 18), 1, 224, 0xF0, 9, true},
    {1476, Chs(82, 2, 18), 1, 224, 0xF0, 9, true},  {1494, Chs(83, 2, 18), 1, 224, 0xF0, 9, true},
    {1512, Chs(84, 2, 18), 1, 224, 0xF0, 9, true},  {1600, Chs(80, 2, 20), 1, 224, 0xF0, 10, true},
    {1620, Chs(81, 2, 20), 1, 224, 0xF0, 10, true}, {1640, Chs(82, 2, 20), 1, 224, 0xF0, 10, true},
    {1660, Chs(83, 2, 20), 1, 224, 0xF0, 10, true}, {1680, Chs(84, 2, 20), 1, 224, 0xF0, 10, false},
    {1680, Chs(80, 2, 21), 1, 224, 0xF0, 10, true}, {1701, Chs(81, 2, 21), 1, 224, 0xF0, 10, true},
    {1722, Chs(82, 2, 21), 1, 224, 0xF0, 10, true}, {1743, Chs(83, 2, 21), 1, 224, 0xF0, 11, true},
    {1764, Chs(84, 2, 21), 1, 224, 0xF0, 11, true}, {2880, Chs(80, 2, 36), 2, 240, 0xF0, 9, true},
};

constexpr bool RowsDescribeTheirSizes() {
  for (const DiskFormat& f : kFormats) {
    if (uint32_t{f.size_kb} * 2 != TotalSectors(f)) return false;
  }
  return true;
}
static_assert(RowsDescribeTheirSizes());

}  // namespace

std::span<const DiskFormat> DiskFormats() { return kFormats; }

std::span<const DiskFormat> SizedFormats() {
  // 20 x 84 is 1680 KB too; 21 x 80 is the one a size names.
  static const std::vector<DiskFormat> sized = [] {
    std::vector<DiskFormat> out;
    std::copy_if(std::begin(kFormats), std::end(kFormats), std::back_inserter(out),
                 [](const DiskFormat& f) { return f.names_its_size; });
    return out;
  }();
  return sized;
}

const DiskFormat* FindFormatOfSize(uint16_t size_kb) {
  for (const DiskFormat& f : SizedFormats()) {
    if (f.size_kb == size_kb) return &f;
  }
  return nullptr;
}

const DiskFormat* FindFormatOfBytes(int64_t bytes) {
  if (bytes <= 0 || bytes % 1024 != 0 || bytes / 1024 > UINT16_MAX) return nullptr;
  return FindFormatOfSize(static_cast<uint16_t>(bytes / 1024));
}

const DiskFormat* FindFormatOfGeometry(const Geometry& geometry) {
  for (const DiskFormat& f : kFormats) {
    if (f.geometry == geometry) return &f;
  }
  return nullptr;
}

}  // namespace trax
