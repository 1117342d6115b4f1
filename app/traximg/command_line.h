#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "util/program_end.h"

namespace trax {

// What every traximg command shares on its command line: the usage text,
// the report of a wrong command line, and option parsing by getopt_long.

// Exit value of a wrong command line: status 220, as trax's usage text.
inline constexpr uint16_t kWrongCommandLineExitValue = kUsageExitValue;

// The usage text, made from the command table; on standard output, or on
// standard error after a wrong command line.
void WriteUsage(Console& console, bool on_standard_error);

// The version line and the usage text on standard output; status 0.
[[noreturn]] void ShowHelp(Console& console);

// One line "traximg: WHAT" on standard error, then the usage text there
// too; ends with status 220. Nothing has been opened or made at that point.
[[noreturn]] void WrongCommandLine(Console& console, std::string_view what);

// One option a command takes.
struct CommandOption {
  int id;                    // handed back in ParsedWords; the short letter where there is one
  char short_name;           // 0: only the long form
  const char* long_name;     // nullptr: only the short form
  bool takes_value = false;  // --name=VALUE, --name VALUE, -nVALUE, -n VALUE
};

struct ParsedOption {
  int id;
  std::string value;  // empty for an option without a value
};

struct ParsedWords {
  std::vector<ParsedOption> options;  // in the order given
  std::vector<std::string> operands;  // in the order given
  bool Has(int id) const;
};

// Parses the words after a command's name with getopt_long: options may
// stand anywhere before "--", everything after it is an operand; long names
// may be shortened while they stay unambiguous. -h and --help are known to
// every command and show the help (status 0). With `stop_at_operand`, the
// first operand ends the options (for the program's own options, in front
// of the command's name). A wrong option ends through WrongCommandLine.
ParsedWords ParseWords(Console& console, const std::vector<std::string>& words,
                       std::span<const CommandOption> options, bool stop_at_operand = false);

// A drive given as a letter, with or without the colon ("a", "B:"), as its
// number (0 = A:).
bool ParseDriveLetter(const std::string& word, uint8_t& drive);

// "A:" for drive 0, as the messages name a drive.
std::string DriveLetterName(uint8_t drive);

// A size in kilobytes (`create`'s SIZE, `rescue --size`): digits only,
// nothing else around them. A number beyond 16 bits reads as 65535, which
// no table row has, so it is refused as a size the table does not hold
// rather than wrapping round to one.
bool ParseSizeKB(const std::string& text, uint16_t& size_kb);

}  // namespace trax
