#pragma once

#include <cstdint>

#include "geometry/geometry.h"
#include "image/bpb.h"

namespace trax {

// What the copies can transfer. The drive moves 512-byte sectors, a track
// side travels through one 32768-byte buffer, and drive, cylinder and sector
// count reach the drive as 8-bit values; every value read from a boot sector
// is checked against these before the first transfer it would size.
inline constexpr uint32_t kCopyBufferBytes = kTrackBufferBytes;
inline constexpr uint32_t kMaxSectorCount = 255;
inline constexpr uint32_t kMaxCylinders = 256;
inline constexpr uint32_t kMaxImageTrackSides = kTrackSides;  // the container's track table

enum class DiskGeometry {
  kCopyable,
  kInvalid,      // the values describe no disk at all
  kUnsupported,  // a disk, but not one the drive and the buffer can carry
};

// Tests the boot sector read from a disk. Invalid: bytes per sector,
// sectors per track or heads of 0, or fewer sectors than one track side.
// Unsupported: bytes per sector other than 512 (the drive reads 512-byte
// sectors, so any other value would size the track sides of the image
// wrongly), more than 255 sectors per track, a track side above 32768 bytes,
// or more than 256 cylinders.
DiskGeometry CheckDiskGeometry(const Bpb& bpb);

// Tests an image that the container accepted before it is written to a
// disk: 512-byte sectors (with any other size the drive would write the
// wrong bytes and the verify, which compares nothing, would pass), at least
// one head, a track side that fits the buffer with a sector count the drive
// takes, and at most 168 track sides (which also keeps the cylinder number
// below 84).
bool ImageFitsDisk(const Bpb& bpb, uint32_t track_count);

}  // namespace trax
