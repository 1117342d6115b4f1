#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace trax {

// SIZE of `traximg create`: digits only, nothing else around them. A number
// beyond 16 bits reads as 65535, which no table row has, so it makes the
// fallback size instead of wrapping round to a size it does not name.
bool ParseSizeKB(const std::string& text, uint16_t& size_kb);

// `traximg create IMAGE [SIZE]`: makes a new, empty, formatted image of SIZE
// kilobytes (1440 when left out) and says which geometry it made, and that
// it fell back to 1440 KB when SIZE is not a size the container makes. An
// existing file is never touched. Returns false, having done nothing, for
// operands that are not IMAGE [SIZE] (the caller shows its usage); every
// other failure ends the program.
bool ImageCreate(Platform& platform, const std::vector<std::string>& operands);

}  // namespace trax
