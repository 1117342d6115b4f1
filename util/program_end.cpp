#include "util/program_end.h"

namespace trax {

void EndProgram(uint16_t exit_value) { throw ProgramEnd{exit_value}; }

}  // namespace trax
