/*
 * Checks a single case, that IsDiskToImage accepts the argument "A:".
 */
#include <gtest/gtest.h>

#include "app/entry.h"

namespace trax {
namespace {

TEST(DirectionTest, PlaceholderUntilEntryTests) { EXPECT_TRUE(IsDiskToImage("A:")); }

}  // namespace
}  // namespace trax
