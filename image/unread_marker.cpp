#include "image/unread_marker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trax {

void UnreadSectorMarker(uint8_t cylinder, uint8_t head, uint8_t sector, uint8_t* out) {
  char text[64];
  std::snprintf(text, sizeof text, "UNREAD SECTOR C%03u H%u S%02u =====", unsigned{cylinder},
                unsigned{head}, unsigned{sector});
  // 31 characters and the line feed; a three-digit sector number (never
  // on a floppy) would shorten the ending only.
  char line[32];
  std::memset(line, '=', sizeof line);
  std::memcpy(line, text, std::min<size_t>(std::strlen(text), 31));
  line[31] = '\n';
  for (size_t i = 0; i < kUnreadMarkerBytes; i += sizeof line) {
    std::memcpy(out + i, line, sizeof line);
  }
}

bool IsUnreadSectorMarker(const uint8_t* data, uint8_t cylinder, uint8_t head, uint8_t sector) {
  uint8_t marker[kUnreadMarkerBytes];
  UnreadSectorMarker(cylinder, head, sector, marker);
  return std::memcmp(data, marker, sizeof marker) == 0;
}

}  // namespace trax
