#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trax {

// The 8.3 name of a directory entry as stored: name and extension without
// their padding blanks, joined by "." when there is an extension; a first
// byte 0x05 stands for 0xE5. A volume label is its 11 characters.
std::string DirEntryName(const uint8_t* entry);

// Bytes from inside an image (code page 437, as DOS wrote them) as UTF-8
// text for the console, which writes them back in code page 437 where the
// locale asks for it. Control bytes become "?", so an image cannot send
// control sequences to the terminal.
std::string ImageNameText(std::string_view cp437);

}  // namespace trax
