/*
 * Runs UpperName over a table of input and expected pairs, checking both the returned string and
 * that the argument stays unchanged.
 */
#include "util/upper_name.h"

#include <gtest/gtest.h>

namespace trax {
namespace {

struct UpperCase {
  // Becomes the test name's suffix, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::string in;
  std::string out;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in UpperCase's namespace.
void PrintTo(const UpperCase& c, std::ostream* os) { *os << c.name; }

class UpperNameTest : public ::testing::TestWithParam<UpperCase> {};

TEST_P(UpperNameTest, ChangesOnlyAToZ) {
  const std::string original = GetParam().in;
  EXPECT_EQ(UpperName(original), GetParam().out);
  EXPECT_EQ(original, GetParam().in);
}

// The explicit length 3 keeps "a\0b" whole; without it the string would end at "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, UpperNameTest,
    ::testing::Values(UpperCase{"Empty", "", ""},
                      UpperCase{"DrivePath", "a:\\test.img", "A:\\TEST.IMG"},
                      UpperCase{"LetterBoundaries", "`az{@AZ[", "`AZ{@AZ["},
                      UpperCase{"Cp437Umlauts", "\x84\x94\x81\xE1x", "\x84\x94\x81\xE1X"},
                      UpperCase{"Utf8Umlauts", "\xC3\xA4rger.img", "\xC3\xA4RGER.IMG"},
                      UpperCase{"EmbeddedZeroKept", std::string("a\0b", 3),
                                std::string("A\0B", 3)}),
    [](const ::testing::TestParamInfo<UpperCase>& row) { return row.param.name; });

}  // namespace
}  // namespace trax
