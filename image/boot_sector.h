#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "geometry/disk_formats.h"
#include "platform/clock.h"

namespace trax {

// Offsets in a boot sector beyond the BIOS parameter block (image/bpb.h).
inline constexpr int kBootOemName = 0x003;  // 8 bytes, blank-padded
inline constexpr int kBootOemNameBytes = 8;
inline constexpr int kBootExtendedSignature = 0x026;  // 0x28 or 0x29: an extended block follows
inline constexpr int kBootSerialLow = 0x027;    // 16 bits, low half of the volume serial number
inline constexpr int kBootSerialHigh = 0x029;   // 16 bits, high half
inline constexpr int kBootVolumeLabel = 0x02B;  // 11 bytes, blank-padded
inline constexpr int kBootVolumeLabelBytes = 11;
inline constexpr int kBootFsType = 0x036;  // 8 bytes, blank-padded
inline constexpr int kBootFsTypeBytes = 8;
inline constexpr uint8_t kExtendedSignatureSerialOnly = 0x28;
inline constexpr uint8_t kExtendedSignatureFull = 0x29;

// The OEM name, code page 437, trailing blanks cut.
std::string BootOemName(const uint8_t* boot);

// The fields of the extended parameter block, where the boot sector has one
// (signature 0x28: the serial number only; 0x29: all three).
struct ExtendedBootFields {
  uint32_t serial;
  std::optional<std::string> volume_label;  // code page 437, trailing blanks cut
  std::optional<std::string> fs_type;
};
std::optional<ExtendedBootFields> ReadExtendedBootFields(const uint8_t* boot);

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
