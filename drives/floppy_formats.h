#pragma once

#include <cstdint>
#include <span>

#include "floppy/disk_formats.h"

namespace trax {

// A floppy format: the geometry that a medium of a given size has.
struct FloppyFormat {
  uint16_t size_kib;
  uint8_t cylinders;
  uint8_t heads;
  uint8_t sectors;  // per track, numbered from 1, 512 bytes each
};

inline constexpr uint32_t kFloppySectorBytes = kSectorBytes;

// Every medium size a drive device recognises, each naming one geometry:
// the rows of DiskFormats() that name their size.
std::span<const FloppyFormat> FloppyFormats();

// The format of a medium of `size_bytes`, nullptr for a size not in the
// table (an unformatted disk).
const FloppyFormat* FindFloppyFormat(int64_t size_bytes);

// Byte offset of sector `sector` (from 1) of `head`, `cylinder` on a medium
// of this format, the sectors lying in track-side order.
constexpr int64_t SectorOffset(const FloppyFormat& format, uint8_t cylinder, uint8_t head,
                               uint8_t sector) {
  return ((int64_t{cylinder} * format.heads + head) * format.sectors + sector - 1) *
         kFloppySectorBytes;
}

constexpr int64_t FormatBytes(const FloppyFormat& format) {
  return int64_t{format.size_kib} * 1024;
}

}  // namespace trax
