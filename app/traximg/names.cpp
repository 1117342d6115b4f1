/*
 * Turns code page 437 bytes into UTF-8, one at a time.
 */
#include "app/traximg/names.h"

#include "text/cp437.h"

namespace trax {

std::string ImageNameText(std::string_view cp437) {
  std::string out;
  for (char ch : cp437) {
    // Where char is signed, 0x84 would be negative and become "?".
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x20 || b == 0x7F) {
      out += '?';
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      AppendCp437AsUtf8(out, b);
    }
  }
  return out;
}

}  // namespace trax
