#pragma once

#include <deque>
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

  std::string output;
  bool terminal = false;
  std::string errors;  // what went to standard error
  std::deque<std::string> input;
  int lines_read = 0;
};

}  // namespace trax::testing
