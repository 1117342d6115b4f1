#pragma once

#include <string>

#include "platform/platform.h"

namespace trax {

// Copies the whole disk in the source drive into a new raw image file.
// Returns after a complete copy; every failure ends the program.
void DiskToImage(Platform& platform, std::string source, std::string destination);

// Writes an image onto the disk in drive A or B, verifying every track side.
// Returns after a complete copy. A destination that is not A or B (either
// case, with or without its colon) is a wrong command line: a line on
// standard error and the usage, before anything is opened. Every failure
// ends the program.
void ImageToDisk(Platform& platform, std::string source, std::string destination);

}  // namespace trax
