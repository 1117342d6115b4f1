#include "image/boot_sector.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/bpb.h"
#include "util/le.h"

namespace trax {

const uint8_t BootSectorTemplate[kBootSectorBytes] = {
#include "image/boot_sector_template.inc"
};
static_assert(sizeof(BootSectorTemplate) == kBootSectorBytes);

namespace {

// Root entries and media follow the sectors per track; sectors per FAT is the
// smallest count whose 12-bit entries cover every data cluster plus the two
// reserved entries.
constexpr std::array<GeometryRow, 35> kGeometryRows = {{
    // spt, cyl, root, total, media, sectors per FAT
    {9, 80, 112, 1440, 0xF9, 5},   {9, 81, 112, 1458, 0xF9, 5},   {9, 82, 112, 1476, 0xF9, 5},
    {9, 83, 112, 1494, 0xF9, 5},   {9, 84, 112, 1512, 0xF9, 5},   {10, 80, 112, 1600, 0xF9, 5},
    {10, 81, 112, 1620, 0xF9, 5},  {10, 82, 112, 1640, 0xF9, 5},  {10, 83, 112, 1660, 0xF9, 5},
    {10, 84, 112, 1680, 0xF9, 5},  {15, 80, 224, 2400, 0xF9, 7},  {15, 81, 224, 2430, 0xF9, 8},
    {15, 82, 224, 2460, 0xF9, 8},  {15, 83, 224, 2490, 0xF9, 8},  {15, 84, 224, 2520, 0xF9, 8},
    {17, 80, 224, 2720, 0xF9, 8},  {17, 81, 224, 2754, 0xF9, 8},  {17, 82, 224, 2788, 0xF9, 9},
    {17, 83, 224, 2822, 0xF9, 9},  {17, 84, 224, 2856, 0xF9, 9},  {18, 80, 224, 2880, 0xF0, 9},
    {18, 81, 224, 2916, 0xF0, 9},  {18, 82, 224, 2952, 0xF0, 9},  {18, 83, 224, 2988, 0xF0, 9},
    {18, 84, 224, 3024, 0xF0, 9},  {20, 80, 224, 3200, 0xF0, 10}, {20, 81, 224, 3240, 0xF0, 10},
    {20, 82, 224, 3280, 0xF0, 10}, {20, 83, 224, 3320, 0xF0, 10}, {20, 84, 224, 3360, 0xF0, 10},
    {21, 80, 224, 3360, 0xF0, 10}, {21, 81, 224, 3402, 0xF0, 10}, {21, 82, 224, 3444, 0xF0, 10},
    {21, 83, 224, 3486, 0xF0, 11}, {21, 84, 224, 3528, 0xF0, 11},
}};

// The serial number only has to differ between images made at different
// moments; splitmix64 mixes the few bits of a time of day well enough that
// neighbouring hundredths give unrelated numbers.
class SerialGenerator {
 public:
  explicit SerialGenerator(const TimeOfDay& t)
      : state_(((static_cast<uint64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 +
               t.hundredths) {}

  // Uniform over 0..65534: the one value outside the range is drawn again.
  uint16_t Draw() {
    for (;;) {
      const auto v = static_cast<uint16_t>(Next() >> 48);
      if (v != 0xFFFF) return v;
    }
  }

 private:
  uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  uint64_t state_;
};

}  // namespace

std::span<const GeometryRow> GeometryTable() { return kGeometryRows; }

const GeometryRow* FindGeometry(uint8_t sectors_per_track, uint8_t cylinders) {
  const auto it = std::find_if(kGeometryRows.begin(), kGeometryRows.end(), [&](const auto& row) {
    return row.sectors_per_track == sectors_per_track && row.cylinders == cylinders;
  });
  return it == kGeometryRows.end() ? nullptr : &*it;
}

void MakeBootSector(uint8_t* boot, uint8_t heads, uint8_t sectors_per_track, uint8_t cylinders,
                    Clock& clock) {
  std::memcpy(boot, BootSectorTemplate, kBootSectorBytes);

  SerialGenerator generator(clock.Time());
  StoreLe16(boot + kBootSerialLow, generator.Draw());
  StoreLe16(boot + kBootSerialHigh, generator.Draw());

  if (heads != 2) return;
  const GeometryRow* row = FindGeometry(sectors_per_track, cylinders);
  if (row == nullptr) return;
  StoreLe16(boot + kBpbRootEntries, row->root_entries);
  StoreLe16(boot + kBpbTotalSectors, row->total_sectors);
  boot[kBpbMedia] = row->media;
  StoreLe16(boot + kBpbSectorsPerFat, row->sectors_per_fat);
  StoreLe16(boot + kBpbSectorsPerTrack, row->sectors_per_track);
  StoreLe16(boot + kBpbHeads, 2);
}

}  // namespace trax
