#include "image/rescue_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "util/version.h"

namespace trax::testing {
namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> Cases(const char* folder) {
  std::vector<fs::path> paths;
  for (const auto& entry :
       fs::directory_iterator(fs::path(TRAX_SOURCE_DIR) / "tests/image/mapfiles" / folder)) {
    paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Each map of tests/image/mapfiles/read (which ddrescuelog reads too, see the
// e2e script) gives the sector states its last comment names; each of
// refused/ (which ddrescuelog refuses) is no map.
TEST(RescueMapTest, ReadsWhatTheFormatAllowsSectorBySector) {
  const std::vector<fs::path> cases = Cases("read");
  ASSERT_GE(cases.size(), 10u);
  for (const fs::path& path : cases) {
    const std::string text = Text(path);
    const size_t at = text.rfind("# sectors: ");
    ASSERT_NE(at, std::string::npos) << path;
    const std::string want = text.substr(at + 11, text.find('\n', at) - at - 11);
    MapfileError error;
    const std::optional<Mapfile> map = ParseMapfile(text, &error);
    ASSERT_TRUE(map) << path << ": line " << error.line << ": " << error.reason;
    const std::vector<char> states = SectorStates(*map, want.size());
    EXPECT_EQ(std::string(states.begin(), states.end()), want) << path;
  }
}

TEST(RescueMapTest, RefusesTextThatIsNoMapAndSaysWhere) {
  for (const fs::path& path : Cases("refused")) {
    EXPECT_FALSE(ParseMapfile(Text(path))) << path;
  }
  struct Case {
    const char* text;
    size_t line;
  };
  const Case cases[] = {
      {"", 0},                                      // nothing at all
      {"# a comment\n\n", 2},                       // no status line
      {"0 + 1 2\n", 1},                             // a word too many
      {"0 + 1\n0 0x200 + extra\n", 2},              // a word too many
      {"0 + 1\n0 0x200 ++\n", 2},                   // no state
      {"0 + 1\n0 0x8000000000000000 +\n", 2},       // past 2^63
      {"0 + 1\n0x7FFFFFFFFFFFFFFF 1 +\n", 2},       // ends past 2^63
      {"0 + 1\n0 0x200 +\n\n# x\n0x300 1 -\n", 5},  // a gap, after blank and comment lines
  };
  for (const Case& c : cases) {
    MapfileError error;
    EXPECT_FALSE(ParseMapfile(c.text, &error)) << c.text;
    EXPECT_EQ(error.line, c.line) << c.text;
    EXPECT_FALSE(error.reason.empty()) << c.text;
  }
}

TEST(RescueMapTest, WritesTheFormatAndReadsItBack) {
  Mapfile map;
  map.current_pos = 0x400;
  map.current_status = '/';
  map.current_pass = 2;
  map.blocks = BlocksOfSectors({'+', '+', '-', '?', '?', '*', '+'});
  const std::string text = FormatMapfile(map, {"traximg", "rescue", "A:", "x.img"});
  EXPECT_EQ(text, "# Mapfile. Created by traximg " + std::string(kTraxVersion) +
                      "\n# Command line: traximg rescue A: x.img\n"
                      "# current_pos  current_status  current_pass\n"
                      "0x00000400     /               2\n"
                      "#      pos        size  status\n"
                      "0x00000000  0x00000400  +\n"
                      "0x00000400  0x00000200  -\n"
                      "0x00000600  0x00000400  ?\n"
                      "0x00000A00  0x00000200  *\n"
                      "0x00000C00  0x00000200  +\n");
  const std::optional<Mapfile> back = ParseMapfile(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->blocks, map.blocks);
  EXPECT_EQ(back->current_pos, 0x400u);
  EXPECT_EQ(back->current_status, '/');
  EXPECT_EQ(back->current_pass, 2u);
  EXPECT_EQ(back->End(), 7u * 512);
  // Past the map's end nothing is read.
  EXPECT_EQ(SectorStates(*back, 9),
            (std::vector<char>{'+', '+', '-', '?', '?', '*', '+', '?', '?'}));
}

// A name with a line end kept the map one line short of a map; every name
// is one word of the comment, as the shell reads it back (the e2e script
// runs it through bash).
TEST(RescueMapTest, QuotesEachWordOfTheCommandLine) {
  struct Case {
    std::string word;
    std::string quoted;
  };
  const Case cases[] = {
      {"disk.img", "disk.img"},
      {"/tmp/a-b_c,d@e%f+g=h:i", "/tmp/a-b_c,d@e%f+g=h:i"},
      {"", "''"},
      {"two words", "'two words'"},
      {"it's", "'it'\\''s'"},
      {"$HOME `x` \"q\" \\ # * ?", "'$HOME `x` \"q\" \\ # * ?'"},
      {"Müll.img", "'Müll.img'"},
      {"line\nend", "$'line\\nend'"},
      {"cr\r tab\t it's \\ \x01\x7F", "$'cr\\r tab\\t it\\'s \\\\ \\x01\\x7F'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellQuoted(c.word), c.quoted) << c.word;
  const std::string text = FormatMapfile({}, {"traximg", "rescue", "A:", "a\nb.img"});
  EXPECT_NE(text.find("\n# Command line: traximg rescue A: $'a\\nb.img'\n"), std::string::npos)
      << text;
  EXPECT_TRUE(ParseMapfile(text));
}

}  // namespace
}  // namespace trax::testing
