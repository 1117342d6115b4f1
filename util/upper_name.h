#pragma once

#include <string>

namespace trax {

// Upper-cases the letters a to z only; every other byte (code page 437
// umlauts, UTF-8 sequences, digits) stays as it is.
std::string UpperName(const std::string& s);

}  // namespace trax
