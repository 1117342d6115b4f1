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

// Code page 437 text as UTF-8, every byte kept: control bytes stay what they
// are (JSON escapes them; a console shows them through a filter of its own).
std::string Cp437ToUtf8(std::string_view cp437);

// Appends one Unicode code point as UTF-8; a surrogate or a value past
// U+10FFFF becomes U+FFFD.
void AppendUtf8(std::string& out, char32_t code_point);

// True for the names a C library gives code page 437 (IBM437, CP437, ...),
// compared without regard to case, "-" or "_".
bool IsCp437CodeSet(std::string_view code_set);

// Whether the locale the environment names for the character type (LC_ALL,
// else LC_CTYPE, else LANG; empty values do not count) can have code page
// 437 as its code set. False for no name, "C" and "POSIX" (the C locale)
// and for a name whose code set part is UTF-8: the C library takes such a
// locale only when its files are built for UTF-8 and otherwise refuses it,
// leaving the C locale. A null argument is an unset variable.
bool LocaleMayBeCp437(const char* lc_all, const char* lc_ctype, const char* lang);

}  // namespace trax
