#include "util/upper_name.h"

namespace trax {

std::string UpperName(const std::string& s) {
  std::string upper = s;
  for (char& c : upper) {
    // Bytes, not the locale's letters: code page 437 umlauts and UTF-8
    // sequences must reach the file system as they were typed.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return upper;
}

}  // namespace trax
