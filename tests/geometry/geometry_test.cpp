/*
 * Checks the arithmetic between track sides, cylinders, heads, sectors and byte offsets. The
 * parameterised test takes a track side to its place and back again. The other test works through
 * a one-headed disk, a two-headed disk and one with an odd number of track sides, mostly at the
 * edges of what each disk holds.
 */
#include "geometry/geometry.h"

#include <gtest/gtest.h>

namespace trax {
namespace {

struct PlaceCase {
  const char* name;
  uint16_t track_side;
  uint16_t heads;
  uint8_t cylinder;
  uint8_t head;
};

class PlaceOfTrackSideTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOfTrackSideTest, GivesCylinderAndHeadAndBack) {
  const PlaceCase& c = GetParam();
  // The first value counts track sides, not cylinders: 168 is 84 cylinders of two heads, enough
  // for side 167.
  const Geometry g{168, c.heads, 9};
  const TrackSidePlace place = g.PlaceOf(c.track_side);
  EXPECT_EQ(place.cylinder, c.cylinder);
  EXPECT_EQ(place.head, c.head);
  // The way back must treat odd head counts as PlaceOf does: with 4 heads, cylinder 2 and head 1
  // must return to 2 * 2 + 1 = 5.
  EXPECT_EQ(g.TrackSideAt(place.cylinder, place.head), c.track_side);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceOfTrackSideTest,
    ::testing::Values(PlaceCase{"TwoHeadsFirst", 0, 2, 0, 0}, PlaceCase{"TwoHeadsOdd", 1, 2, 0, 1},
                      PlaceCase{"TwoHeadsLast", 167, 2, 83, 1},
                      PlaceCase{"OneHeadFirst", 0, 1, 0, 0}, PlaceCase{"OneHeadOdd", 1, 1, 1, 0},
                      PlaceCase{"OneHeadLast", 39, 1, 39, 0},
                      PlaceCase{"FourHeadsAsTwo", 5, 4, 2, 1},
                      PlaceCase{"ZeroHeadsAsTwo", 3, 0, 1, 1}),
    [](const ::testing::TestParamInfo<PlaceCase>& row) { return row.param.name; });

TEST(GeometryTest, SizesCylindersAndTheSectorsOnTheDisk) {
  const Geometry one = Geometry::OfCylinders(40, 1, 9);  // 180 KB
  EXPECT_EQ(one.track_sides, 40);
  EXPECT_EQ(one.Cylinders(), 40);
  // 40 track sides of 9 sectors of 512 bytes.
  EXPECT_EQ(one.Bytes(), 184320u);
  EXPECT_TRUE(one.Holds(39, 0, 9));
  EXPECT_FALSE(one.Holds(0, 1, 1)) << "no head 1 on a one-headed disk";
  EXPECT_FALSE(one.Holds(40, 0, 1));
  EXPECT_FALSE(one.Holds(0, 0, 10));
  EXPECT_FALSE(one.Holds(0, 0, 0));
  EXPECT_EQ(one.SectorOffset(1, 0, 1), 9 * 512);  // cylinder 1 follows cylinder 0

  const Geometry two = Geometry::OfCylinders(80, 2, 18);
  EXPECT_EQ(two.Bytes(), 1474560u);
  EXPECT_EQ(two.TrackSideBytes(), 9216u);
  EXPECT_EQ(two.SectorOffset(0, 0, 18), 17 * 512);
  // Head 1 of a cylinder follows its head 0, before the next cylinder begins.
  EXPECT_EQ(two.SectorOffset(0, 1, 1), 18 * 512);
  EXPECT_EQ(two.SectorOffset(79, 1, 18), 1474560 - 512);
  EXPECT_TRUE(two.Holds(79, 1, 18));
  EXPECT_FALSE(two.Holds(80, 0, 1));
  // An odd count of track sides: the last cylinder has head 0 only.
  const Geometry odd{161, 2, 9};
  // 161 sides round up to 81 cylinders. Side 160 is cylinder 80, head 0; head 1 there would be
  // side 161, one past the end.
  EXPECT_EQ(odd.Cylinders(), 81);
  EXPECT_TRUE(odd.Holds(80, 0, 1));
  EXPECT_FALSE(odd.Holds(80, 1, 1));
}

}  // namespace
}  // namespace trax
