/*
 * Checks how ParseWords splits command words into options and operands, and how it ends on a wrong
 * option. Parse runs it with a fake console and the option table below, and turns either result, a
 * normal return or a thrown ProgramEnd, into one Outcome to compare.
 */
#include "app/traximg/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_console.h"
#include "util/program_end.h"

namespace trax::testing {
namespace {

// Options with values, as a command with --map FILE and --size KB takes
// them; "mark" makes "--ma" ambiguous.
constexpr CommandOption kOptions[] = {
    {'m', 'm', "map", true}, {'s', 0, "size", true}, {'k', 0, "mark"}};

struct Outcome {
  ParsedWords parsed;
  int exit_value = -1;  // -1: returned
  std::string errors;
};

Outcome Parse(const std::vector<std::string>& words) {
  FakeConsole console;
  Outcome o;
  try {
    // When this throws, `parsed` stays empty and the exit value tells the cases apart.
    o.parsed = ParseWords(console, words, kOptions);
  } catch (const ProgramEnd& end) {
    o.exit_value = end.exit_value;
  }
  // Keeps the first line alone; if there is no line end, find gives npos and the whole text stays.
  o.errors = console.errors.substr(0, console.errors.find('\n'));
  return o;
}

TEST(ParseWordsTest, ValuesInEveryFormAndOperandsInOrder) {
  // "-my" carries its value in the same word, "-m z" in the next. "--si" is accepted as the one
  // option starting that way. After "--" even "-c" is an operand.
  const Outcome o =
      Parse({"a", "--map=x.txt", "-my", "--size", "5", "b", "-m", "z", "--si=6", "--", "-c"});
  ASSERT_EQ(o.exit_value, -1) << o.errors;
  ASSERT_EQ(o.parsed.options.size(), 5u);
  const std::pair<int, std::string> want[] = {
      {'m', "x.txt"}, {'m', "y"}, {'s', "5"}, {'m', "z"}, {'s', "6"}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(o.parsed.options[i].id, want[i].first) << i;
    EXPECT_EQ(o.parsed.options[i].value, want[i].second) << i;
  }
  EXPECT_EQ(o.parsed.operands, (std::vector<std::string>{"a", "b", "-c"}));
  EXPECT_TRUE(o.parsed.Has('s'));
  EXPECT_FALSE(o.parsed.Has('k'));

  // Each call starts afresh: nothing of the one before is left over.
  const Outcome again = Parse({"--mark", "q"});
  EXPECT_EQ(again.exit_value, -1);
  EXPECT_TRUE(again.parsed.Has('k'));
  EXPECT_EQ(again.parsed.operands, (std::vector<std::string>{"q"}));
}

// "--ma" fits both map and mark. The k of mark is an id without a short form, so "-kx" fails at
// its first letter and the message names -k.
TEST(ParseWordsTest, WrongOptionsNameWhatIsWrong) {
  const struct {
    std::vector<std::string> words;
    const char* line;
  } cases[] = {
      {{"a", "--size"}, "traximg: Option --size verlangt einen Wert"},
      {{"a", "-m"}, "traximg: Option -m verlangt einen Wert"},
      {{"--ma", "a"}, "traximg: mehrdeutige Option --ma"},
      {{"--mark=1"}, "traximg: Option --mark nimmt keinen Wert an"},
      {{"-x"}, "traximg: unbekannte Option -x"},
      {{"-kx"}, "traximg: unbekannte Option -k"},
      {{"--frob=2"}, "traximg: unbekannte Option --frob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words[0]);
    const Outcome o = Parse(c.words);
    EXPECT_EQ(o.exit_value, 65500);
    EXPECT_EQ(o.errors, c.line);
  }
}

}  // namespace
}  // namespace trax::testing
