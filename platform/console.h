#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trax {

// The console seam. Texts are the system's own German texts, held in the
// code as UTF-8; the real console writes them in UTF-8 or in code page 437
// bytes, by the locale's code set. Names (files, drives) are written as the
// bytes they are. Every write reaches the screen at once. A write that fails
// ends the program (exit value 101) inside the console.
class Console {
 public:
  virtual ~Console() = default;
  virtual void WriteText(std::string_view utf8_text) = 0;
  virtual void WriteName(std::string_view bytes) = 0;
  // Diagnostics on standard error, text and names as above. Standard output
  // stays the program's own; a failure here is ignored, since nothing is
  // left to report it on.
  virtual void WriteErrorText(std::string_view utf8_text) = 0;
  virtual void WriteErrorName(std::string_view bytes) = 0;
  // Reads one line from standard input and throws it away; end of input
  // counts as an empty line.
  virtual void ReadLine() = 0;
  // One line from standard input without its line end, for a command that
  // asks what to do; nothing at the end of input.
  virtual std::optional<std::string> ReadInputLine() = 0;
  // True when standard input is a terminal: someone can answer a question.
  virtual bool InputIsTerminal() = 0;
  // True when standard output is a terminal, where a progress line may be
  // rewritten in place; a file or a pipe gets plain lines instead.
  virtual bool OutputIsTerminal() = 0;
};

}  // namespace trax
