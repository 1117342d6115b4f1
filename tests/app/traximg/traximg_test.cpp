/*
 * Runs the program's command line against a fake console and fake files and checks the exit
 * status, both output streams and the files opened. Each run gets a new Traximg, so nothing
 * written by an earlier case can satisfy a later one. The output of one "--help" run is the
 * reference: the help cases must match it whole, and the wrong command lines must end with the
 * part of it that starts at "Gebrauch:".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/image_fixture.h"
#include "support/traximg_fixture.h"
#include "util/version.h"

namespace trax::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// ---- the command line ----

std::string HelpText() {
  Traximg help;
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in a
  // function returning a string.
  EXPECT_EQ(help.Run({"--help"}), 0);
  return help.console.output;
}

TEST(TraximgCommandLineTest, HelpAndVersion) {
  const std::string help = HelpText();
  EXPECT_TRUE(help.starts_with("TRAXIMG  Version 2.0d  "));
  EXPECT_EQ(help.find('\r'), std::string::npos);
  EXPECT_NE(help.find("   traximg info [--json] <Abzug>...\n"), std::string::npos);
  EXPECT_NE(help.find("   traximg convert [--to raw|imd] [--map DATEI] [--size KB] [--comment "
                      "TEXT] <Abzug> [<Ziel>]\n"),
            std::string::npos);
  EXPECT_NE(help.find("   traximg create <Abzug> [KB]\n"), std::string::npos);
  // Help wins over whatever else is on the line, before or after the command. "create -h a.img
  // 1000" succeeds here, although "create a.img 1000" is refused below for its size. "--he" shows
  // that a long option may be shortened.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"-h"},
                                             {"--help"},
                                             {"--he"},
                                             {"--help", "info"},
                                             {"info", "--help"},
                                             {"info", "a.img", "-h"},
                                             {"create", "-h", "a.img", "1000"},
                                             {"convert", "--help"}}) {
    SCOPED_TRACE(words[0] + " " + (words.size() > 1 ? words[1] : ""));
    Traximg t;
    EXPECT_EQ(t.Run(words), 0);
    EXPECT_EQ(t.console.output, help);
    EXPECT_EQ(t.console.errors, "");
    // Asking for help must not touch the image that is named beside it.
    EXPECT_TRUE(t.files.opened.empty());
  }
  for (const char* version : {"-V", "--version", "--vers"}) {
    Traximg t;
    EXPECT_EQ(t.Run({version}), 0);
    EXPECT_EQ(t.console.output, "traximg 2.0d\n");
  }
}

// Options anywhere before "--"; after it, everything is an operand.
TEST(TraximgCommandLineTest, OptionsAnywhereBeforeTheEnd) {
  const Bytes disk = DiskFor(Floppy720());
  // In the row that begins with "--", the "--json" after the command still counts as an option:
  // two JSON lines are expected, not a third image. A "--" before the command therefore does not
  // end the options of the command itself.
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"info", "--json", "a.img", "b.img"},
                                             {"info", "a.img", "--json", "b.img"},
                                             {"info", "a.img", "b.img", "--json"},
                                             {"info", "--js", "a.img", "b.img"},
                                             {"--", "info", "a.img", "--json", "b.img"},
                                             {"info", "--json", "--", "a.img", "b.img"}}) {
    SCOPED_TRACE(words[1] + " " + words[2]);
    Traximg t;
    t.files.AddFile("a.img", disk);
    t.files.AddFile("b.img", disk);
    EXPECT_EQ(t.Run(words), 0) << t.console.errors;
    const std::vector<std::string> lines = Lines(t.console.output);
    // Fatal, because the next line reads the second element. With "--json" there is one line for
    // each image, in the order given.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(JsonOf(lines[1])["path"], "b.img");
  }
  // "--json" after "--" names a file.
  Traximg t;
  t.files.AddFile("--json", disk);
  EXPECT_EQ(t.Run({"info", "--", "--json"}), 0);
  EXPECT_TRUE(t.console.output.starts_with("Diskettenabzug:     /fake/--json\n"));
}

TEST(TraximgCommandLineTest, WrongCommandLines) {
  const std::string help = HelpText();
  // The help must contain "Gebrauch:"; otherwise find gives npos and substr throws.
  const std::string usage = help.substr(help.find("Gebrauch:"));
  const struct {
    std::vector<std::string> words;
    // A null pointer leaves the wording of the first line open; the exit status and the usage text
    // after it are still checked.
    const char* what;
  } cases[] = {
      {{}, "kein Befehl angegeben"},
      {{"--"}, "kein Befehl angegeben"},
      {{"frob", "x.img"}, "unbekannter Befehl \"frob\""},
      {{"INFO", "a.img"}, "unbekannter Befehl \"INFO\""},
      {{"--frob"}, "unbekannte Option --frob"},
      {{"-x", "info", "a.img"}, "unbekannte Option -x"},
      {{"--version=2"}, "Option --version nimmt keinen Wert an"},
      {{"info"}, "info: kein Abzug angegeben"},
      {{"info", "--json"}, "info: kein Abzug angegeben"},
      {{"info", "--jsonx", "a.img"}, "unbekannte Option --jsonx"},
      {{"info", "--json=yes", "a.img"}, "Option --json nimmt keinen Wert an"},
      {{"info", "-j", "a.img"}, "unbekannte Option -j"},
      {{"info", "-V", "a.img"}, "unbekannte Option -V"},
      {{"convert"}, "convert: kein Abzug angegeben"},
      {{"convert", "a.img", "b.img", "c.img"}, "convert: zu viele Operanden"},
      {{"convert", "--json", "a.img"}, "unbekannte Option --json"},
      {{"create"}, "create: kein Abzug angegeben"},
      {{"create", "a.img", "720", "x"}, "create: zu viele Operanden"},
      {{"create", "a.img", "-1"}, "unbekannte Option -1"},
      {{"create", "a.img", "720k"}, nullptr},
      {{"create", "a.img", "1000"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.empty() ? "(none)" : c.words.back());
    Traximg t;
    EXPECT_EQ(t.Run(c.words), 65500);
    EXPECT_EQ(t.console.output, "");
    // The first line is the complaint and the rest must be exactly the usage text. Without a line
    // end, npos + 1 would wrap to 0 and compare the whole output, hence the fatal check.
    const size_t line_end = t.console.errors.find('\n');
    ASSERT_NE(line_end, std::string::npos);
    if (c.what != nullptr) {
      EXPECT_EQ(t.console.errors.substr(0, line_end), std::string("traximg: ") + c.what);
    }
    EXPECT_EQ(t.console.errors.substr(line_end + 1), usage);
    EXPECT_TRUE(t.files.opened.empty());
  }
}

}  // namespace
}  // namespace trax::testing
