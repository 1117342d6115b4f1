#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace trax::testing {

// Records everything written to standard output and, apart, to standard
// error, texts and names alike, as the bytes a UTF-8
// terminal would receive; hands out scripted input lines.
class FakeConsole : public Console {
 public:
  void WriteText(std::string_view utf8_text) override { output.append(utf8_text); }
  void WriteName(std::string_view bytes) override { output.append(bytes); }
  void WriteErrorText(std::string_view utf8_text) override { errors.append(utf8_text); }
  void WriteErrorName(std::string_view bytes) override { errors.append(bytes); }
  void ReadLine() override {
    ++lines_read;
    if (!input.empty()) input.pop_front();
  }

  bool OutputIsTerminal() override { return terminal; }
  // Hands out `input` line by line; nothing once it is used up.
  std::optional<std::string> ReadInputLine() override {
    ++lines_read;
    if (input.empty()) return std::nullopt;
    std::string line = input.front();
    input.pop_front();
    if (before_line) before_line(line);
    return line;
  }
  bool InputIsTerminal() override { return input_terminal; }
  bool input_terminal = false;
  // Called with each line as it is handed out: a test changes the disk
  // in the drive there, as the operator does before pressing ENTER.
  std::function<void(const std::string&)> before_line;

  std::string output;
  bool terminal = false;
  std::string errors;  // what went to standard error
  std::deque<std::string> input;
  int lines_read = 0;
};

}  // namespace trax::testing
