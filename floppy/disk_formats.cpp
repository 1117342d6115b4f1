#include "floppy/disk_formats.h"

namespace trax {

namespace {

// Root entries and media follow the sectors per track; sectors per FAT is the
// smallest count whose 12-bit entries cover every data cluster plus the two
// reserved entries. The 40-cylinder formats and 2.88 MB are the PC's
// standard ones with their usual cluster sizes.
constexpr DiskFormat kFormats[] = {
    // KB, cyl, heads, spt, sectors per cluster, root, media, sectors per FAT
    {160, 40, 1, 8, 1, 64, 0xFE, 1, true},     {180, 40, 1, 9, 1, 64, 0xFC, 2, true},
    {320, 40, 2, 8, 2, 112, 0xFF, 1, true},    {360, 40, 2, 9, 2, 112, 0xFD, 2, true},
    {720, 80, 2, 9, 1, 112, 0xF9, 5, true},    {729, 81, 2, 9, 1, 112, 0xF9, 5, true},
    {738, 82, 2, 9, 1, 112, 0xF9, 5, true},    {747, 83, 2, 9, 1, 112, 0xF9, 5, true},
    {756, 84, 2, 9, 1, 112, 0xF9, 5, true},    {800, 80, 2, 10, 1, 112, 0xF9, 5, true},
    {810, 81, 2, 10, 1, 112, 0xF9, 5, true},   {820, 82, 2, 10, 1, 112, 0xF9, 5, true},
    {830, 83, 2, 10, 1, 112, 0xF9, 5, true},   {840, 84, 2, 10, 1, 112, 0xF9, 5, true},
    {1200, 80, 2, 15, 1, 224, 0xF9, 7, true},  {1215, 81, 2, 15, 1, 224, 0xF9, 8, true},
    {1230, 82, 2, 15, 1, 224, 0xF9, 8, true},  {1245, 83, 2, 15, 1, 224, 0xF9, 8, true},
    {1260, 84, 2, 15, 1, 224, 0xF9, 8, true},  {1360, 80, 2, 17, 1, 224, 0xF9, 8, true},
    {1377, 81, 2, 17, 1, 224, 0xF9, 8, true},  {1394, 82, 2, 17, 1, 224, 0xF9, 9, true},
    {1411, 83, 2, 17, 1, 224, 0xF9, 9, true},  {1428, 84, 2, 17, 1, 224, 0xF9, 9, true},
    {1440, 80, 2, 18, 1, 224, 0xF0, 9, true},  {1458, 81, 2, 18, 1, 224, 0xF0, 9, true},
    {1476, 82, 2, 18, 1, 224, 0xF0, 9, true},  {1494, 83, 2, 18, 1, 224, 0xF0, 9, true},
    {1512, 84, 2, 18, 1, 224, 0xF0, 9, true},  {1600, 80, 2, 20, 1, 224, 0xF0, 10, true},
    {1620, 81, 2, 20, 1, 224, 0xF0, 10, true}, {1640, 82, 2, 20, 1, 224, 0xF0, 10, true},
    {1660, 83, 2, 20, 1, 224, 0xF0, 10, true}, {1680, 84, 2, 20, 1, 224, 0xF0, 10, false},
    {1680, 80, 2, 21, 1, 224, 0xF0, 10, true}, {1701, 81, 2, 21, 1, 224, 0xF0, 10, true},
    {1722, 82, 2, 21, 1, 224, 0xF0, 10, true}, {1743, 83, 2, 21, 1, 224, 0xF0, 11, true},
    {1764, 84, 2, 21, 1, 224, 0xF0, 11, true}, {2880, 80, 2, 36, 2, 240, 0xF0, 9, true},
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

}  // namespace trax
