#pragma once

#include <string>
#include <string_view>

namespace trax {

// Converts UTF-8 text to code page 437 bytes. ASCII passes unchanged; every
// character of the code page's upper half gets its byte; any other
// character, and every malformed UTF-8 sequence, becomes "?", so nothing
// vanishes without a trace.
std::string Utf8ToCp437(std::string_view utf8);

// Converts one code page 437 byte of the upper half (0x80 to 0xFF) to UTF-8,
// appending it to `out`.
void AppendCp437AsUtf8(std::string& out, unsigned char byte);

// True for the names a C library gives code page 437 (IBM437, CP437, ...),
// compared without regard to case, "-" or "_".
bool IsCp437CodeSet(std::string_view code_set);

}  // namespace trax
