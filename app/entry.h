#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace trax {

void ShowBanner(Console& console);
[[noreturn]] void ShowUsage(Console& console);

// True when the first argument selects disk-to-image: exactly two
// characters, the first colon at the second.
bool IsDiskToImage(const std::string& first_argument);

// The program entry: banner, usage for fewer than two arguments, dispatch.
// Ends through EndProgram (exit value 0 after a completed copy).
[[noreturn]] void ProgramEntry(Platform& platform, const std::vector<std::string>& arguments);

}  // namespace trax
