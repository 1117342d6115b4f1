#pragma once

#include <string>
#include <string_view>

namespace trax {

// Bytes from inside an image (code page 437, as DOS wrote them) as UTF-8
// text for the console, which writes them back in code page 437 where the
// locale asks for it. Control bytes become "?", so an image cannot send
// control sequences to the terminal.
std::string ImageNameText(std::string_view cp437);

}  // namespace trax
