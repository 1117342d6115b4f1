#include "image/unread_marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trax {
namespace {

TEST(UnreadMarkerTest, NamesItsPlaceOnEveryLine) {
  std::vector<uint8_t> marker(kUnreadMarkerBytes);
  UnreadSectorMarker(79, 1, 18, marker.data());
  const std::string line = "UNREAD SECTOR C079 H1 S18 =====\n";
  for (size_t i = 0; i < marker.size(); i += 32) {
    EXPECT_EQ(std::string(marker.begin() + static_cast<long>(i),
                          marker.begin() + static_cast<long>(i + 32)),
              line);
  }
}

// Only the marker of the sector's own place counts: the marker of another
// place (a sector copied elsewhere) and a marker with one byte changed are
// data.
TEST(UnreadMarkerTest, RecognisesOnlyTheMarkerOfItsOwnPlace) {
  std::vector<uint8_t> marker(kUnreadMarkerBytes);
  UnreadSectorMarker(12, 0, 7, marker.data());
  EXPECT_TRUE(IsUnreadSectorMarker(marker.data(), 12, 0, 7));
  EXPECT_FALSE(IsUnreadSectorMarker(marker.data(), 12, 1, 7));
  EXPECT_FALSE(IsUnreadSectorMarker(marker.data(), 13, 0, 7));
  EXPECT_FALSE(IsUnreadSectorMarker(marker.data(), 12, 0, 8));
  for (uint32_t at : {0u, 300u, kUnreadMarkerBytes - 1}) {
    std::vector<uint8_t> changed = marker;
    changed[at] ^= 1;
    EXPECT_FALSE(IsUnreadSectorMarker(changed.data(), 12, 0, 7)) << at;
  }
}

}  // namespace
}  // namespace trax
