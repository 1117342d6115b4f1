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

// "Die Datei NAME existiert bereits." and an empty line: how both programs
// refuse a destination that exists. Returns; the caller ends the program.
void WriteFileExists(Console& console, const std::string& name);
// The two pieces of that line around the name, for a program that words the
// line end its own way.
inline constexpr std::string_view kFileExistsBefore = "Die Datei ";
inline constexpr std::string_view kFileExistsAfter = " existiert bereits.";
// The exit value after that refusal: 65529, status 249.
inline constexpr int16_t kExitFileExists = -7;

// What FatalError prints, without ending the program, for a program that
// reports a failure and goes on with its next piece of work. Nothing for
// code 0.
void WriteErrorReport(Console& console, int16_t code, const std::string& name);

}  // namespace trax
