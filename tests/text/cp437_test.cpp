/*
 * Checks the conversion between UTF-8 and code page 437 and the decisions about which code set a
 * locale uses. One string with the upper half in byte order serves as the reference for the
 * encoder, and a round trip then ties the decoder to it. Tables cover input that has no byte in
 * the code page, code set names and locale variables. Expected bytes are mostly written as hex
 * escapes, so they do not depend on how the source file is encoded.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <string>

#include "messages/messages.h"

namespace trax {
namespace {

// The code page's upper half in byte order, as UTF-8.
constexpr char kUpperHalfUtf8[] =
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\xC2\xA0";

TEST(Cp437Test, EveryUpperHalfCharacterGetsItsByte) {
  std::string expected;
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
  // end.
  for (int b = 0x80; b <= 0xFF; ++b) expected.push_back(static_cast<char>(b));
  EXPECT_EQ(Utf8ToCp437(kUpperHalfUtf8), expected);
}

// Both directions share one table, so every byte of the upper half must come
// back as itself.
TEST(Cp437Test, UpperHalfBytesRoundTripThroughUtf8) {
  for (int b = 0x80; b <= 0xFF; ++b) {
    std::string utf8;
    AppendCp437AsUtf8(utf8, static_cast<unsigned char>(b));
    // No upper-half character is ASCII, and UTF-8 needs at least two bytes for anything beyond
    // ASCII; a single byte here would mean the value was passed through unconverted.
    EXPECT_GE(utf8.size(), 2u) << b;
    EXPECT_EQ(Utf8ToCp437(utf8), std::string(1, static_cast<char>(b))) << b;
  }
  std::string umlaut;
  AppendCp437AsUtf8(umlaut, 0x81);
  EXPECT_EQ(umlaut, "\xC3\xBC");  // ü
}

// Takes a real message from the program's table, which holds UTF-8, so two bytes for ü shrink to
// the single byte 0x81.
TEST(Cp437Test, TextWithUmlautInBothEncodings) {
  std::string_view text = ErrorMessage(65000);
  EXPECT_EQ(text, "Ungen\xC3\xBCgender Arbeitsspeicher");
  EXPECT_EQ(Utf8ToCp437(text), "Ungen\x81gender Arbeitsspeicher");
  EXPECT_EQ(Utf8ToCp437("üäöÜÖÄß"), "\x81\x84\x94\x9A\x99\x8E\xE1");
}

TEST(Cp437Test, AsciiAndLineEndsPassUnchanged) {
  // Backspaces, line ends and printf placeholders must survive, or converted text would no longer
  // work as a format or as cursor control.
  EXPECT_EQ(Utf8ToCp437("Seite: 1\b\b\r\n%s ~"), "Seite: 1\b\b\r\n%s ~");
  EXPECT_EQ(Utf8ToCp437(""), "");
}

struct Unmappable {
  const char* name;
  const char* utf8;
  const char* cp437;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of the struct.
void PrintTo(const Unmappable& c, std::ostream* os) { *os << c.name; }

class Cp437UnmappableTest : public ::testing::TestWithParam<Unmappable> {};

// A well-formed character without a byte in the code page gives one question mark, however long
// its encoding: the four-byte emoji gives one. Malformed input gives one for each offending byte,
// so the three bytes of the surrogate give three, and decoding resumes at the next byte:
// "\xE2\x82z" keeps its z.
TEST_P(Cp437UnmappableTest, BecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToCp437(GetParam().utf8), GetParam().cp437);
}

INSTANTIATE_TEST_SUITE_P(Cases, Cp437UnmappableTest,
                         ::testing::Values(Unmappable{"Euro", "5 €.", "5 ?."},
                                           Unmappable{"TwoCjk", "日本", "??"},
                                           Unmappable{"Emoji", "a😀b", "a?b"},
                                           Unmappable{"StrayContinuation", "a\x80z", "a?z"},
                                           Unmappable{"TruncatedAtEnd", "ab\xC3", "ab?"},
                                           Unmappable{"TruncatedBeforeAscii", "\xE2\x82z", "??z"},
                                           Unmappable{"Overlong", "\xC0\xAF", "??"},
                                           Unmappable{"Surrogate", "\xED\xA0\x80", "???"},
                                           Unmappable{"InvalidLead", "\xFF\xFE", "??"}),
                         [](const ::testing::TestParamInfo<Unmappable>& row) {
                           // GoogleTest builds test names from this, so each must be unique and
                           // made of letters and digits only.
                           return row.param.name;
                         });

TEST(Cp437Test, RecognisesTheCodeSetNames) {
  // Case, a separator and the prefix may vary, but the number must match as a whole: IBM4370 below
  // is refused.
  for (const char* name : {"IBM437", "CP437", "cp437", "ibm-437", "437", "IBM_437"}) {
    EXPECT_TRUE(IsCp437CodeSet(name)) << name;
  }
  for (const char* name : {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1", "CP850", "IBM4370", ""}) {
    EXPECT_FALSE(IsCp437CodeSet(name)) << name;
  }
}

// The locale is loaded unless its name settles that the code set is not
// code page 437; LC_ALL before LC_CTYPE before LANG, empty values skipped.
TEST(Cp437Test, LocaleIsLoadedUnlessItsNameRulesOutCodePage437) {
  // True says only that the name leaves the question open, so even de_DE.ISO-8859-1 is true. A
  // bare "C" or "POSIX" and the spellings of UTF-8 settle it, also with a modifier such as @euro
  // behind them. The first variable that is not empty decides alone: LC_CTYPE "C" gives false
  // although LANG names IBM437.
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool may_be_cp437;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {"", "", "", false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},
      {nullptr, nullptr, "C.UTF-8", false},
      {nullptr, nullptr, "de_DE.utf8", false},
      {nullptr, nullptr, "de_DE.UTF_8@euro", false},
      {nullptr, nullptr, "de_DE", true},
      {nullptr, nullptr, "de_DE.IBM437", true},
      {nullptr, nullptr, "de_DE.ISO-8859-1", true},
      {nullptr, nullptr, "de_DE.", true},
      {nullptr, nullptr, "a.b.UTF-8", true},  // the code set part is "b.UTF-8"
      {nullptr, nullptr, "/some/path", true},
      {"C.IBM437", "C.UTF-8", "C.UTF-8", true},
      {"", "C.IBM437", "C.UTF-8", true},
      {"C.UTF-8", "C.IBM437", "C.IBM437", false},
      {"", "", "C.IBM437", true},
      {nullptr, "C", "C.IBM437", false},
  };
  for (const Case& c : cases) {
    // The dash in the message tells an unset variable from an empty one.
    EXPECT_EQ(LocaleMayBeCp437(c.lc_all, c.lc_ctype, c.lang), c.may_be_cp437)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace trax
