/*
 * Builds the boot sector of a new image and reads the name, serial number and label fields of an
 * existing one. MakeBootSector copies the template, stamps it with two draws from one generator,
 * then overlays the parameters of the matching format row. The reading functions check no length,
 * so their callers must pass a whole sector.
 */
#include "image/boot_sector.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/disk_formats.h"
#include "image/bpb.h"
#include "util/le.h"

namespace trax {

const uint8_t BootSectorTemplate[kSectorBytes] = {
#include "image/boot_sector_template.inc"
};
static_assert(sizeof(BootSectorTemplate) == kSectorBytes);

namespace {

// The serial number only has to differ between images made at different
// moments; splitmix64 mixes the few bits of a time of day well enough that
// neighbouring hundredths give unrelated numbers.
class SerialGenerator {
 public:
  // The seed is the hundredths of a second since midnight: 01:02:03.04 gives 372304.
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

namespace {

// Cuts blanks at the end only: a field of nothing but blanks gives an empty string, and zero bytes
// stay in the result.
std::string Field(const uint8_t* boot, int offset, int size) {
  while (size > 0 && boot[offset + size - 1] == ' ') --size;
  return std::string(reinterpret_cast<const char*>(boot + offset), static_cast<size_t>(size));
}

}  // namespace

std::string BootOemName(const uint8_t* boot) {
  return Field(boot, kBootOemName, kBootOemNameBytes);
}

std::optional<ExtendedBootFields> ReadExtendedBootFields(const uint8_t* boot) {
  const uint8_t signature = boot[kBootExtendedSignature];
  if (signature != kExtendedSignatureSerialOnly && signature != kExtendedSignatureFull) {
    return std::nullopt;
  }
  // One 32-bit load covers both halves, since the high half follows directly at 0x029: low 0x1234
  // and high 0x5678 read as 0x56781234.
  ExtendedBootFields fields{LoadLe32(boot + kBootSerialLow), std::nullopt, std::nullopt};
  if (signature == kExtendedSignatureFull) {
    fields.volume_label = Field(boot, kBootVolumeLabel, kBootVolumeLabelBytes);
    fields.fs_type = Field(boot, kBootFsType, kBootFsTypeBytes);
  }
  return fields;
}

void MakeBootSector(uint8_t* boot, const Geometry& geometry, Clock& clock) {
  // This has to come first, because it overwrites the whole sector, serial number and parameters
  // included.
  std::memcpy(boot, BootSectorTemplate, kSectorBytes);

  SerialGenerator generator(clock.Time());
  StoreLe16(boot + kBootSerialLow, generator.Draw());
  StoreLe16(boot + kBootSerialHigh, generator.Draw());

  const DiskFormat* row = FindFormatOfGeometry(geometry);
  if (row == nullptr) return;
  // Bytes per sector, reserved sectors and the FAT count are not set here, so every row relies on
  // the template's values for them.
  boot[kBpbSectorsPerCluster] = row->sectors_per_cluster;
  StoreLe16(boot + kBpbRootEntries, row->root_entries);
  StoreLe16(boot + kBpbTotalSectors, TotalSectors(*row));
  boot[kBpbMedia] = row->media;
  StoreLe16(boot + kBpbSectorsPerFat, row->sectors_per_fat);
  StoreLe16(boot + kBpbSectorsPerTrack, row->geometry.sectors_per_track);
  StoreLe16(boot + kBpbHeads, row->geometry.heads);
}

}  // namespace trax
