#pragma once

#include <string>
#include <string_view>

namespace trax {

// Converts UTF-8 text to code page 437 bytes. ASCII passes unchanged; every
// character of the code page's upper half gets its byte; any other
// character, and every malformed UTF-8 sequence, becomes "?", so nothing
// vanishes without a trace.
std::string Utf8ToCp437(std::string_view utf8);

// True for the names a C library gives code page 437 (IBM437, CP437, ...),
// compared without regard to case, "-" or "_".
bool IsCp437CodeSet(std::string_view code_set);

}  // namespace trax
