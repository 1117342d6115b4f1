#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace trax {

// `traximg create IMAGE [SIZE]`: makes a new, empty, formatted image of SIZE
// kilobytes (1440 when left out) and says which geometry it made. A SIZE
// that is no number or not in the container's size table is a wrong command
// line, and nothing is made. An existing file is never touched. Every
// failure ends the program.
void ImageCreate(Platform& platform, const std::vector<std::string>& words);

}  // namespace trax
