/*
 * Checks how a running track side number is split into cylinder and head. One parameterised test
 * runs over a table of cases whose names become the test names.
 */
#include "floppy/track_side.h"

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

TEST_P(PlaceOfTrackSideTest, GivesCylinderAndHead) {
  const PlaceCase& c = GetParam();
  TrackSidePlace place = PlaceOfTrackSide(c.track_side, c.heads);
  EXPECT_EQ(place.cylinder, c.cylinder);
  EXPECT_EQ(place.head, c.head);
}

// With two heads, side 167 gives cylinder 167 / 2 = 83 and head 1; with one head the side is the
// cylinder. Head counts of 4 and 0 are expected to count as two, so 0 never becomes a divisor.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceOfTrackSideTest,
    ::testing::Values(PlaceCase{"TwoHeadsFirst", 0, 2, 0, 0}, PlaceCase{"TwoHeadsOdd", 1, 2, 0, 1},
                      PlaceCase{"TwoHeadsLast", 167, 2, 83, 1},
                      PlaceCase{"OneHeadFirst", 0, 1, 0, 0}, PlaceCase{"OneHeadOdd", 1, 1, 1, 0},
                      PlaceCase{"OneHeadLast", 39, 1, 39, 0},
                      PlaceCase{"FourHeadsAsTwo", 5, 4, 2, 1},
                      PlaceCase{"ZeroHeadsAsTwo", 3, 0, 1, 1}),
    [](const ::testing::TestParamInfo<PlaceCase>& row) { return row.param.name; });

}  // namespace
}  // namespace trax
