#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace trax {

// The catalogue text (UTF-8) for a code, compared in all 16 bits, or
// "Unbekannter Fehler".
std::string_view ErrorMessage(uint16_t code);

// Code 0: returns at once. Otherwise prints a line end, the message line with
// the name in place of "%s" (the name is never scanned), an empty line, and
// ends the program with the code as exit value.
void FatalError(Console& console, int16_t code, const std::string& name);

// FatalError's report without the program end, for where nothing may be
// thrown: memory so short that throwing itself would abort.
void WriteFatalReport(Console& console, int16_t code, const std::string& name);

}  // namespace trax
