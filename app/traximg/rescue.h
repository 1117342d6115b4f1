#pragma once

#include <cstdint>

namespace trax {

// What a rescue puts in the image for a sector it could not read: 16 lines
// of 32 bytes, each "UNREAD SECTOR Cccc Hh Sss =====" and a line feed, with
// the sector's cylinder, head and number. Text, so it shows in any file
// extracted from the image; naming its place, so it is never taken for
// another sector's bytes, and never zeros that pass for data.
void UnreadSectorMarker(uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t* out);

}  // namespace trax
