#include "app/traximg/rescue_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/version.h"

namespace trax::testing {
namespace {

TEST(RescueMapTest, ParsesWhatItWritesAndWhatOtherToolsWrite) {
  RescueMap map;
  map.sectors = {'+', '+', '-', '?', '?', '+'};
  map.current_pos = 0x400;
  map.current_status = '/';
  map.current_pass = 2;
  const std::string text = FormatMapfile(map, "traximg rescue A: x.img");
  EXPECT_EQ(text, "# Mapfile. Created by traximg " + std::string(kTraxVersion) +
                      "\n# Command line: traximg rescue A: x.img\n"
                      "# current_pos  current_status  current_pass\n"
                      "0x00000400     /               2\n"
                      "#      pos        size  status\n"
                      "0x00000000  0x00000400  +\n"
                      "0x00000400  0x00000200  -\n"
                      "0x00000600  0x00000400  ?\n"
                      "0x00000A00  0x00000200  +\n");
  RescueMap back;
  ASSERT_TRUE(ParseMapfile(text, back));
  EXPECT_EQ(back.sectors, map.sectors);
  EXPECT_EQ(back.current_pos, 0x400u);
  EXPECT_EQ(back.current_status, '/');
  EXPECT_EQ(back.current_pass, 2);

  // An older two-field status line, decimal numbers, blocks that split
  // sectors and the states of other passes.
  ASSERT_TRUE(
      ParseMapfile("0 +\n0 1024 +\n1024 100 *\n1124 412 +\n1536 512 /\n2048 0x200 -\n", back));
  EXPECT_EQ(back.sectors, (std::vector<char>{'+', '+', '?', '?', '-'}));
}

TEST(RescueMapTest, RefusesTextThatIsNoMap) {
  const char* texts[] = {
      "",                                     // no status line
      "0x0 +\n0x200 0x200 +\n",               // not from 0
      "0x0 +\n0x0 0x200 +\n0x400 0x200 +\n",  // a gap
      "0x0 +\n0x0 0x200 +\n0x100 0x200 +\n",  // an overlap
      "0x0 +\n0x0 0x200 x\n",                 // an unknown state
      "0x0 X\n0x0 0x200 +\n",                 // an unknown current state
      "0x0 +\n0x0 0x0 +\n",                   // an empty block
      "0x0 +\n0x0 0x100 +\n",                 // ends inside a sector
      "0x0 + 1\n0x0 0x200 + extra\n",         // a word too many
      "0x0 +\n0x0 -0x200 +\n",                // a negative size
  };
  for (const char* text : texts) {
    RescueMap map;
    EXPECT_FALSE(ParseMapfile(text, map)) << text;
  }
}

}  // namespace
}  // namespace trax::testing
