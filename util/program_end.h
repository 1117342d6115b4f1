#pragma once

#include <cstdint>
#include <functional>

namespace trax {

// The program ends in exactly one way: EndProgram throws ProgramEnd, which
// only the program's main catches (RunProgram). Throwing instead of exiting
// keeps every path testable in-process. Destructors run while it unwinds,
// so no destructor may write anything back to an image.
struct ProgramEnd {
  uint16_t exit_value;  // the 16-bit exit value; the shell sees its low 8 bits
};

[[noreturn]] void EndProgram(uint16_t exit_value);

// The exit value after the usage text, of trax and traximg alike: -36,
// which the shell sees as status 220.
inline constexpr uint16_t kUsageExitValue = 65500;

// The exit status the operating system sees for a 16-bit exit value.
constexpr int ExitStatus(uint16_t exit_value) { return exit_value & 0xFF; }

// Runs `body` and turns the program end into the process's exit status.
int RunProgram(const std::function<void()>& body);

}  // namespace trax
