#pragma once

#include <cstdint>

namespace trax {

// Facts of the disks and of the copies' buffers that every layer shares.
inline constexpr uint32_t kSectorBytes = 512;         // the drive's, an image's and a boot sector's
inline constexpr int kTrackSides = 168;               // cylinders 0 to 83 on two heads
inline constexpr uint16_t kTrackBufferBytes = 32768;  // one track side travels in one buffer

// Where a track side lies on the disk.
struct TrackSidePlace {
  uint8_t cylinder;
  uint8_t head;
  bool operator==(const TrackSidePlace&) const = default;
};

// The shape of a disk: how many track sides, on how many heads, of how many
// 512-byte sectors. Made from a row of the format table (FormatGeometry) or
// from a boot sector (GeometryOfBpb), and handed down as it is: nothing
// below recomputes cylinders or places.
struct Geometry {
  uint16_t track_sides = 0;
  uint16_t heads = 0;  // as the boot sector gives it; 1 is one-headed, see PlaceOf
  uint8_t sectors_per_track = 0;

  static constexpr Geometry OfCylinders(uint8_t cylinders, uint8_t heads,
                                        uint8_t sectors_per_track) {
    return {static_cast<uint16_t>(cylinders * heads), heads, sectors_per_track};
  }

  // Cylinders the track sides reach (a last cylinder may hold head 0 only).
  constexpr uint16_t Cylinders() const {
    return heads == 1 ? track_sides : static_cast<uint16_t>((track_sides + 1) / 2);
  }
  // Heads the track sides are read from: 1 or 2.
  constexpr uint16_t HeadsUsed() const { return heads == 1 ? 1 : 2; }
  constexpr uint32_t TotalSectors() const { return uint32_t{track_sides} * sectors_per_track; }
  constexpr uint32_t TrackSideBytes() const { return uint32_t{sectors_per_track} * kSectorBytes; }
  constexpr uint32_t Bytes() const { return TotalSectors() * kSectorBytes; }

  // Track side n is head n mod 2 of cylinder n div 2; on a one-headed disk
  // it is cylinder n, head 0 (there is no head 1 to ask for). Any other
  // number of heads keeps the two-headed mapping.
  constexpr TrackSidePlace PlaceOf(uint16_t track_side) const {
    if (heads == 1) return {static_cast<uint8_t>(track_side), 0};
    return {static_cast<uint8_t>(track_side / 2), static_cast<uint8_t>(track_side % 2)};
  }
  // The track side at a place: the inverse of PlaceOf.
  constexpr uint16_t TrackSideAt(uint8_t cylinder, uint8_t head) const {
    return static_cast<uint16_t>(heads == 1 ? cylinder : cylinder * 2u + head);
  }
  // Whether a sector (numbered from 1) at a place lies on this disk.
  constexpr bool Holds(uint8_t cylinder, uint8_t head, uint8_t sector) const {
    return sector >= 1 && sector <= sectors_per_track && head < HeadsUsed() &&
           TrackSideAt(cylinder, head) < track_sides;
  }
  // Byte offset of a sector (from 1) in the disk's bytes in track-side order.
  constexpr int64_t SectorOffset(uint8_t cylinder, uint8_t head, uint8_t sector) const {
    return (int64_t{TrackSideAt(cylinder, head)} * sectors_per_track + sector - 1) *
           int64_t{kSectorBytes};
  }

  bool operator==(const Geometry&) const = default;
};

}  // namespace trax
