#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace trax {

using ProgramBody = void (*)(Platform& platform, const std::vector<std::string>& arguments);

// What both programs' main does: the locale for the console's code set, the
// signal handling, the real seams, then `body` with the arguments; answers
// the exit status for the process.
int RunOnThisSystem(int argc, char** argv, ProgramBody body);

}  // namespace trax
