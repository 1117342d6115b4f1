#pragma once

#include <cstdint>

namespace trax {

// Where a track side lies on the disk.
struct TrackSidePlace {
  uint8_t cylinder;
  uint8_t head;
};

// Track side n is head n mod 2 of cylinder n div 2; on a disk whose boot
// sector gives one head it is cylinder n, head 0 (there is no head 1 to ask
// for). Any other number of heads keeps the two-headed mapping.
constexpr TrackSidePlace PlaceOfTrackSide(uint16_t track_side, uint16_t heads) {
  if (heads == 1) return {static_cast<uint8_t>(track_side), 0};
  return {static_cast<uint8_t>(track_side / 2), static_cast<uint8_t>(track_side % 2)};
}

}  // namespace trax
