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

// Reads the disk in a drive into a new image sector by sector where it must,
// keeping a map of what was read, or resumes such a rescue; `words` are the
// command line after "rescue". Ends the program: 0 when every sector was
// read, 100 when some are unreadable.
[[noreturn]] void ImageRescue(Platform& platform, const std::vector<std::string>& words);

// Compares the disk in a drive with an image's disk content; reads both,
// writes neither. Ends the program: 0 equal, 1 different, 100 unreadable.
[[noreturn]] void ImageVerify(Platform& platform, const std::vector<std::string>& words);

}  // namespace trax
