#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace trax {

// The traximg program: the image container's abilities from the shell.
// `arguments` are the words after the program name. Ends through EndProgram:
// 0 after a completed command, 65500 (status 220) after the usage text for a
// wrong command line, or a container failure's code through FatalError, as
// trax does.
[[noreturn]] void TraximgEntry(Platform& platform, const std::vector<std::string>& arguments);

// The subcommands. Each opens the image for writing only if it says so.

// Tells what the container recognised in the image, its geometry, FAT check
// and root directory. Opens for reading only.
void ImageInfo(Platform& platform, const std::vector<std::string>& operands);

// Turns a compressed image into the raw image of the same disk, in place;
// a raw image is left as it is. Opens for writing only a compressed image.
void ImageConvert(Platform& platform, const std::vector<std::string>& operands);

}  // namespace trax
