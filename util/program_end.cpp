/*
 * Carries the exit value by exception from EndProgram to RunProgram; a normal return gives 0.
 */
#include "util/program_end.h"

namespace trax {

void EndProgram(uint16_t exit_value) { throw ProgramEnd{exit_value}; }

int RunProgram(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProgramEnd& end) {
    return ExitStatus(end.exit_value);
  }
  return 0;
}

}  // namespace trax
