#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace trax {

// A subcommand's command line that cannot be carried out: `line` (one line,
// without its end) on standard error, then the program ends with 65500
// (status 220), the value of every wrong command line.
[[noreturn]] void WrongCommandLine(Console& console, std::string_view line);

// A drive given as a letter, with or without the colon ("a", "B:"), as its
// number (0 = A:).
bool ParseDriveLetter(const std::string& word, uint8_t& drive);

// One long option that takes a value ("--map FILE" or "--map=FILE").
struct ValueOption {
  const char* name;
  std::string* value;  // set when the option is given; the last one counts
};

// getopt_long over the words after a subcommand's name: fills the options'
// values and answers the other words in order. A word that is no known
// option, or one missing its value, is a wrong command line. "--" ends the
// options.
std::vector<std::string> ParseValueOptions(Console& console, std::string_view command,
                                           const std::vector<std::string>& words,
                                           const std::vector<ValueOption>& options);

// The console with standard output turned to standard error: a command's
// failure reports (through FatalError) go where a pipe of its output does
// not swallow them, their lines ended with LF as all of traximg's.
class ErrorConsole : public Console {
 public:
  explicit ErrorConsole(Console& console) : console_(console) {}
  void WriteText(std::string_view utf8_text) override;
  void WriteName(std::string_view bytes) override { console_.WriteErrorName(bytes); }
  void WriteErrorText(std::string_view utf8_text) override { console_.WriteErrorText(utf8_text); }
  void WriteErrorName(std::string_view bytes) override { console_.WriteErrorName(bytes); }
  void ReadLine() override { console_.ReadLine(); }
  bool OutputIsTerminal() override { return false; }

 private:
  Console& console_;
};

}  // namespace trax
