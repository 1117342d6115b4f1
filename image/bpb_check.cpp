/*
 * Decides whether a boot sector describes a disk the container can handle. BootSectorUsable runs
 * the recognition tests first, then measures the disk's parts against the container's limits.
 */
#include "image/bpb_check.h"

#include "image/disk_image.h"

namespace trax {

// Only the root directory limit is a number of its own, so this stops the build if it and the
// buffer size drift apart.
static_assert(kMaxTrackBytes == kTrackBufferBytes && kMaxTrackSides == kTrackSides &&
              kMaxRootDirBytes == kRootDirBufferBytes);

bool BpbPassesTests(const Bpb& b) {
  return b.bytes_per_sector != 0 && b.bytes_per_sector % 128 == 0 && b.sectors_per_cluster != 0 &&
         b.reserved_sectors != 0 && b.fat_count != 0 && b.root_entries != 0 &&
         b.sectors_per_fat != 0 && b.total_sectors >= b.sectors_per_track &&
         b.sectors_per_track >= 8 && b.sectors_per_track <= 43 && b.heads >= 1 && b.heads <= 2;
}

bool BootSectorUsable(const uint8_t* boot_sector) {
  const Bpb b = ReadBpb(boot_sector);
  if (!BpbPassesTests(b)) return false;
  // Computed in 32 bits, so a product that would wrap in 16 is seen whole.
  const uint32_t bps = b.bytes_per_sector;
  const uint32_t track_bytes = b.sectors_per_track * bps;
  // The tests above have already refused 0 sectors per track, so this cannot divide by zero.
  const uint32_t track_sides = b.total_sectors / b.sectors_per_track;
  const uint32_t fat_area_end =
      (b.reserved_sectors + static_cast<uint32_t>(b.fat_count) * b.sectors_per_fat) * bps;
  // An entry takes 32 bytes, so 512 entries just fit the 16384 allowed.
  const uint32_t root_bytes = b.root_entries * 32u;
  return track_bytes <= kMaxTrackBytes && track_sides <= kMaxTrackSides &&
         fat_area_end <= kFatAreaEnd && root_bytes <= kMaxRootDirBytes;
}

}  // namespace trax
