#pragma once

#include <cstdint>

namespace trax {

// What an image holds for a sector that could not be read: 16 lines of 32
// bytes, each "UNREAD SECTOR Cccc Hh Sss =====" and a line feed, with the
// sector's cylinder, head and number. Text, so it shows in any file
// extracted from the image; naming its place, so it is never taken for
// another sector's bytes, and never zeros that pass for data.
inline constexpr uint32_t kUnreadMarkerBytes = 512;

void UnreadSectorMarker(uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t* out);

// Whether the 512 bytes at `data` are exactly the marker of that place. A
// marker copied to another place is that place's data, not its marker.
bool IsUnreadSectorMarker(const uint8_t* data, uint8_t cylinder, uint8_t head, uint8_t sector);

}  // namespace trax
