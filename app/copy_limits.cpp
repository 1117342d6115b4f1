/*
 * Decides from boot-sector values alone whether a copy may start, without touching a drive. The
 * disk check separates meaningless values from real but unsupported formats; the image check gives
 * a plain yes or no.
 */
#include "app/copy_limits.h"

namespace trax {

DiskGeometry CheckDiskGeometry(const Bpb& bpb) {
  if (bpb.bytes_per_sector == 0 || bpb.sectors_per_track == 0 || bpb.heads == 0 ||
      bpb.total_sectors < bpb.sectors_per_track) {
    return DiskGeometry::kInvalid;
  }
  // A 32-bit product: it cannot wrap.
  const uint32_t track_side_bytes = uint32_t{bpb.sectors_per_track} * bpb.bytes_per_sector;
  // At 512 bytes a sector the buffer is the tighter bound: 64 sectors make exactly 32768 bytes and
  // pass, 65 do not.
  if (bpb.bytes_per_sector != kSectorBytes || bpb.sectors_per_track > kMaxSectorCount ||
      track_side_bytes > kCopyBufferBytes || GeometryOfBpb(bpb).Cylinders() > kMaxCylinders) {
    return DiskGeometry::kUnsupported;
  }
  return DiskGeometry::kCopyable;
}

bool ImageFitsDisk(const Bpb& bpb, uint32_t track_count) {
  return bpb.bytes_per_sector == kSectorBytes && bpb.sectors_per_track >= 1 && bpb.heads >= 1 &&
         bpb.sectors_per_track <= kMaxSectorCount &&
         uint32_t{bpb.sectors_per_track} * kSectorBytes <= kCopyBufferBytes &&
         track_count <= kMaxImageTrackSides;
}

}  // namespace trax
