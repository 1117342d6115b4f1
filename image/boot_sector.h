#pragma once

#include <cstdint>
#include <span>

#include "geometry/disk_formats.h"
#include "platform/clock.h"

namespace trax {

// Offsets in the boot sector of new images beyond the BIOS parameter block.
inline constexpr int kBootSerialLow = 0x027;    // 16 bits, low half of the volume serial number
inline constexpr int kBootSerialHigh = 0x029;   // 16 bits, high half
inline constexpr int kBootVolumeLabel = 0x02B;  // 11 bytes
inline constexpr int kBootVolumeLabelBytes = 11;

// The boot sector every new image starts from: a 1.44 MB FAT12 disk whose
// boot program reports that it holds no system and starts the first hard
// disk. Assembled from image/boot_program.asm.
extern const uint8_t BootSectorTemplate[kSectorBytes];

// Writes all 512 bytes of boot: the template with a fresh volume serial
// number (each half 0 to 65534, from a generator seeded with the clock's
// time of day, so equal times give equal numbers) and, for a geometry of a
// row of DiskFormats(), that row's parameters. Any other geometry keeps the
// template's 1.44 MB parameters; nothing reports the mismatch.
void MakeBootSector(uint8_t* boot, const Geometry& geometry, Clock& clock);

}  // namespace trax
