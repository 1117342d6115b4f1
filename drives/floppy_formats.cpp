#include "drives/floppy_formats.h"

namespace trax {

namespace {
// Ordered by size. 720, 1200 and 1440 KiB are both standard formats and new
// image sizes, and stand here once. 20 sectors x 84 cylinders is left out:
// it is 1680 KiB like 21 x 80, a size can name only one geometry, and new
// images of 1680 KiB are always made as 21 x 80.
constexpr FloppyFormat kFloppyFormats[] = {
    {160, 40, 1, 8},   {180, 40, 1, 9},   {320, 40, 2, 8},   {360, 40, 2, 9},   {720, 80, 2, 9},
    {729, 81, 2, 9},   {738, 82, 2, 9},   {747, 83, 2, 9},   {756, 84, 2, 9},   {800, 80, 2, 10},
    {810, 81, 2, 10},  {820, 82, 2, 10},  {830, 83, 2, 10},  {840, 84, 2, 10},  {1200, 80, 2, 15},
    {1215, 81, 2, 15}, {1230, 82, 2, 15}, {1245, 83, 2, 15}, {1260, 84, 2, 15}, {1360, 80, 2, 17},
    {1377, 81, 2, 17}, {1394, 82, 2, 17}, {1411, 83, 2, 17}, {1428, 84, 2, 17}, {1440, 80, 2, 18},
    {1458, 81, 2, 18}, {1476, 82, 2, 18}, {1494, 83, 2, 18}, {1512, 84, 2, 18}, {1600, 80, 2, 20},
    {1620, 81, 2, 20}, {1640, 82, 2, 20}, {1660, 83, 2, 20}, {1680, 80, 2, 21}, {1701, 81, 2, 21},
    {1722, 82, 2, 21}, {1743, 83, 2, 21}, {1764, 84, 2, 21}, {2880, 80, 2, 36},
};
}  // namespace

std::span<const FloppyFormat> FloppyFormats() { return kFloppyFormats; }

const FloppyFormat* FindFloppyFormat(int64_t size_bytes) {
  for (const FloppyFormat& format : kFloppyFormats) {
    if (FormatBytes(format) == size_bytes) return &format;
  }
  return nullptr;
}

}  // namespace trax
