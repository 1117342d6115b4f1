/*
 * Pins down the JSON value type: how it is built, written as one line, parsed back, queried and
 * compared. Expected texts are compared byte for byte, so key order, spacing and escaping are all
 * part of what is checked. Lookups that miss give null and conversions that do not fit give
 * nullopt, which lets callers chain queries without testing each step. Parsing is strict and
 * answers with an empty optional instead of a partial value.
 */
#include "text/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace trax::testing {
namespace {

using json::Value;

TEST(JsonTest, WritesKeysInTheOrderTheyWereFirstSet) {
  Value v = Value::Object({{"z", 1}, {"a", "x"}});
  v.Set("m", Value::Array({true, nullptr, -5}));
  // Setting an existing key keeps its position, so z stays first in the line although it was set
  // last among the three.
  v.Set("z", Value::Object({{"inner", false}}));  // replaced in its place
  Value empty;
  empty.Append(Value::Object()).Append(Value::Array());  // a null becomes an array
  v.Set("e", empty);
  EXPECT_EQ(v.Line(), R"({"z":{"inner":false},"a":"x","m":[true,null,-5],"e":[{},[]]})");
  EXPECT_EQ(v.Keys(), (std::vector<std::string>{"z", "a", "m", "e"}));
}

TEST(JsonTest, WritesEveryIntegerAndEveryTextAsTheyAre) {
  // Both limits lie beyond the 53 bits a double holds exactly, so a detour through floating point
  // would change their digits. The uint8_t must come out as the number 249, not as a character.
  const Value v = Value::Array({std::numeric_limits<std::uint64_t>::max(),
                                std::numeric_limits<std::int64_t>::min(), std::uint8_t{0xF9}});
  EXPECT_EQ(v.Line(), "[18446744073709551615,-9223372036854775808,249]");
  // UTF-8 as it is, control characters and quotes escaped, a byte that is
  // not UTF-8 (a name from a disk) replaced, never an exception.
  EXPECT_EQ(Value("KÄSE \"1\"\x1B\n").Line(), R"("KÄSE \"1\"\u001b\n")");
  EXPECT_EQ(Value(std::string("M\x9A"
                              "LLER"))
                .Line(),
            "\"M\xEF\xBF\xBDLLER\"");
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // after "a".
  EXPECT_EQ(Value(std::string("a\0b", 3)).Line(), R"("a\u0000b")");
}

TEST(JsonTest, ReadsWhatItWritesAndAnswersEveryQuestion) {
  const Value written =
      Value::Object({{"path", "a.img"},
                     {"bytes", 737280},
                     {"big", UINT64_MAX},
                     {"ok", true},
                     {"none", nullptr},
                     {"root", Value::Array({Value::Object({{"name", "A.TXT"}})})}});
  const std::optional<Value> read = json::Parse(written.Line());
  // Ends the test here on a failed parse, since dereferencing the empty optional below would be
  // undefined.
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, written);
  const Value& v = *read;
  EXPECT_EQ(v["path"].String(), "a.img");
  EXPECT_EQ(v["bytes"].Integer(), 737280);
  EXPECT_EQ(v["bytes"].Unsigned(), 737280u);
  EXPECT_EQ(v["big"].Unsigned(), UINT64_MAX);
  // The same number answers Unsigned but not Integer: a value out of range yields nothing instead
  // of wrapping to -1.
  EXPECT_EQ(v["big"].Integer(), std::nullopt);  // beyond int64
  EXPECT_EQ(v["ok"].Bool(), true);
  EXPECT_TRUE(v["none"].IsNull());
  EXPECT_TRUE(v.Has("none"));
  EXPECT_EQ(v["root"].Size(), 1u);
  EXPECT_EQ(v["root"][0]["name"], "A.TXT");
  // What is not there is null; a value of another kind answers nothing.
  EXPECT_FALSE(v.Has("missing"));
  // Indexing the null that a missing key gives yields null again, so a path of any depth can be
  // asked in one expression.
  EXPECT_TRUE(v["missing"]["deeper"].IsNull());
  EXPECT_TRUE(v["root"][7].IsNull());
  EXPECT_TRUE(v["path"]["x"].IsNull());
  EXPECT_EQ(v["path"].Integer(), std::nullopt);
  EXPECT_EQ(v["bytes"].String(), std::nullopt);
  EXPECT_EQ(v["ok"].Integer(), std::nullopt);
  EXPECT_EQ(json::Parse("-1")->Unsigned(), std::nullopt);
  EXPECT_EQ(json::Parse("1.5")->kind(), Value::Kind::kFraction);
  EXPECT_EQ(json::Parse("1.5")->Integer(), std::nullopt);
  EXPECT_EQ(v["path"].Size(), 0u);
}

TEST(JsonTest, EqualityIsOfKindValueAndKeyOrder) {
  // Signedness is no part of the kind, which lets parsed numbers compare equal to plain int
  // literals.
  EXPECT_EQ(Value(5), Value(5u));
  EXPECT_NE(Value(5), Value("5"));
  EXPECT_NE(Value(), Value(false));
  EXPECT_NE(*json::Parse(R"({"a":1,"b":2})"), *json::Parse(R"({"b":2,"a":1})"));
  EXPECT_EQ(*json::Parse(" {\"a\" : [1, 2]}\n"), Value::Object({{"a", Value::Array({1, 2})}}));
}

TEST(JsonTest, RefusesTextThatIsNotExactlyOneDocument) {
  // Among these are a second document after the first, a trailing comma, a cut-off literal, single
  // quotes and a byte that is not UTF-8. The writer replaces such a byte, but the parser refuses
  // it.
  for (const char* text : {"", "{", "{\"a\":1} {\"b\":2}", "[1,]", "nul", "{'a':1}", "\"\x9A\""}) {
    EXPECT_FALSE(json::Parse(text)) << text;
  }
}

TEST(JsonTest, ReadsJsonLines) {
  // The blank line is skipped, CRLF counts as a line end and the last line needs none, which
  // leaves three values.
  const auto lines = json::ParseLines("{\"n\":1}\n\n{\"n\":2}\r\n[3]");
  ASSERT_TRUE(lines);
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_EQ((*lines)[1]["n"], 2);
  EXPECT_EQ((*lines)[2][0], 3);
  // Empty text is a valid file of no lines: an empty vector, not the nullopt of a failure.
  EXPECT_EQ(json::ParseLines(""), std::vector<Value>{});
  // One broken line (a record cut off by a power loss) is no file of lines.
  EXPECT_FALSE(json::ParseLines("{\"n\":1}\n{\"n\":"));
}

TEST(JsonTest, CopiesAndMovesLeaveUsableValues) {
  Value a = Value::Object({{"k", "v"}});
  Value b = a;
  // Changing the copy must leave the original alone, so nested data may not be shared between
  // them.
  b.Set("k", 2);
  EXPECT_EQ(a["k"], "v");
  Value c = std::move(a);
  EXPECT_EQ(c["k"], "v");
  EXPECT_TRUE(a.IsNull());  // NOLINT(bugprone-use-after-move): moved-from is null
  // A moved-from value can be assigned again and then equals its source.
  a = c;
  EXPECT_EQ(a, c);
}

}  // namespace
}  // namespace trax::testing
