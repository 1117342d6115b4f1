#pragma once

#include "platform/console.h"

namespace trax {

// Standard output, standard error and input of the process. Writes go straight to file
// descriptor 1, unbuffered; a failed write reports on standard error and
// ends the program with exit value 101.
class PosixConsole : public Console {
 public:
  PosixConsole();
  void WriteText(std::string_view utf8_text) override;
  void WriteName(std::string_view bytes) override;
  void WriteErrorText(std::string_view utf8_text) override;
  void WriteErrorName(std::string_view bytes) override;
  void ReadLine() override;
  bool OutputIsTerminal() override;
  std::optional<std::string> ReadInputLine() override;
  bool InputIsTerminal() override;

 private:
  void WriteAll(std::string_view bytes);
  bool cp437_ = false;
};

}  // namespace trax
