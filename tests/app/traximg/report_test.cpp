#include "app/traximg/report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/fake_console.h"
#include "util/program_end.h"

namespace trax::testing {
namespace {

std::optional<uint16_t> EndingOf(FakeConsole& console, int16_t code) {
  try {
    EndWithFailure(console, code, "/fake/a.img");
  } catch (const ProgramEnd& end) {
    return end.exit_value;
  }
  return std::nullopt;
}

// Every failure of a command ends here: the catalogue's report on standard
// error naming the file, the code as exit value; a failure that came
// without a code is still one.
TEST(EndWithFailureTest, ReportsOnStandardErrorAndEndsWithTheCode) {
  const struct {
    int16_t code;
    uint16_t exit_value;
    const char* errors;
  } cases[] = {
      {2, 2, "\nDatei /fake/a.img nicht gefunden\n\n"},
      {-1, 65535, "\nUngültiger Diskettenabzug /fake/a.img\n\n"},
      {0, 60000, "\nUnbekannter Fehler\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    FakeConsole console;
    EXPECT_EQ(EndingOf(console, c.code), c.exit_value);
    EXPECT_EQ(console.errors, c.errors);
    EXPECT_EQ(console.output, "");
  }
}

}  // namespace
}  // namespace trax::testing
