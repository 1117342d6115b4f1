#include "image/unread_sectors.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/unread_marker.h"

namespace trax {
namespace {

using List = std::vector<uint32_t>;

TEST(UnreadSectorsTest, FromAMapEverySectorNotReadAndWhatItDoesNotReach) {
  // Read, bad, never tried, failed in a larger read, not yet split, read.
  const std::vector<char> states = {'+', '-', '?', '*', '/', '+'};
  const UnreadSectors image_longer = UnreadSectors::FromMapStates(states, 8);
  EXPECT_EQ(image_longer.source(), UnreadSectors::Source::kMap);
  EXPECT_EQ(image_longer.List(), (List{1, 2, 3, 4, 6, 7}));
  EXPECT_EQ(image_longer.total(), 8u);
  EXPECT_EQ(image_longer.described(), 6u);
  EXPECT_TRUE(image_longer.Contains(7));
  EXPECT_FALSE(image_longer.Contains(5));
  EXPECT_FALSE(image_longer.Contains(8));  // past the image

  const UnreadSectors image_shorter = UnreadSectors::FromMapStates(states, 3);
  EXPECT_EQ(image_shorter.List(), (List{1, 2}));
  EXPECT_EQ(image_shorter.Count(), 2u);
}

// A map as other tools write it: blocks that split sectors, a comment, and
// an end short of the image.
TEST(UnreadSectorsTest, FromAMapOfAnotherTool) {
  const auto map = ParseMapfile(
      "# made elsewhere\n0x600 +  1\n0 0x500 +\n0x500 0x100 -\n0x600 0x800 + # good\n"
      "0xE00 0x10 *\n0xE10 0x1F0 +\n");
  ASSERT_TRUE(map.has_value());
  const UnreadSectors unread = UnreadSectors::FromMap(*map, 10);
  EXPECT_EQ(unread.List(), (List{2, 7, 8, 9}));
  EXPECT_EQ(unread.described(), 8u);
}

// A 9-sector, two-headed disk of 4 track sides: the markers of sectors 0
// (C0 H0 S1), 13 (C0 H1 S5) and 35 (C1 H1 S9) in their places; sector 20
// holds the marker of sector 13, and sector 30 that of its place on a
// one-headed disk: both are data.
TEST(UnreadSectorsTest, FromMarkersOnlyThoseOfTheirOwnPlace) {
  std::vector<uint8_t> disk(36 * 512, 0xF6);
  auto put = [&](uint32_t at, uint8_t c, uint8_t h, uint8_t s) {
    UnreadSectorMarker(c, h, s, disk.data() + size_t{at} * 512);
  };
  put(0, 0, 0, 1);
  put(13, 0, 1, 5);
  put(35, 1, 1, 9);
  put(20, 0, 1, 5);
  put(30, 3, 0, 4);
  const UnreadSectors found = UnreadSectors::FromMarkers(disk, Geometry{4, 2, 9});
  EXPECT_EQ(found.source(), UnreadSectors::Source::kMarkers);
  EXPECT_EQ(found.List(), (List{0, 13, 35}));
  EXPECT_EQ(found.total(), 36u);
  EXPECT_EQ(found.described(), 36u);

  // Read as one-headed, sector 30 is C3 H0 S4 and 13 is C1 H0 S5.
  EXPECT_EQ(UnreadSectors::FromMarkers(disk, Geometry{4, 1, 9}).List(), (List{0, 30}));
  // A part sector at the end is no sector.
  disk.resize(disk.size() - 1);
  EXPECT_EQ(UnreadSectors::FromMarkers(disk, Geometry{4, 2, 9}).List(), (List{0, 13}));
}

}  // namespace
}  // namespace trax
