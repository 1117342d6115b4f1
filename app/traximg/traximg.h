#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace trax {

// The traximg program: the image container's abilities from the shell.
// `arguments` are the words after the program name: the program's own
// options (-h/--help, -V/--version), then a command's name from the table
// in traximg.cpp and the command's words. Ends through EndProgram: 0 after
// a completed command, 65500 (status 220) after a wrong command line
// (WrongCommandLine), or a failure's code, as trax does.
[[noreturn]] void TraximgEntry(Platform& platform, const std::vector<std::string>& arguments);

// The commands. Each gets the words after its name and parses its own
// options with ParseWords (command_line.h). Each opens an image for writing
// only if it says so.

// `info [--json] IMAGE...`: what the container recognised in each image,
// its geometry, boot sector, FAT, content checksums and root directory. An
// image that fails is reported on standard error (and in the JSON stream)
// and the rest are still shown; the exit value is that of the first
// failure. Opens for reading only.
void ImageInfo(Platform& platform, const std::vector<std::string>& words);

// `convert IMAGE`: turns a compressed image into the raw image of the same
// disk, in place; a raw image is left as it is (opened for writing only when
// compressed). `convert IMAGE OUT`: writes IMAGE's disk content into the new
// raw file OUT, created exclusively; IMAGE is only read.
void ImageConvert(Platform& platform, const std::vector<std::string>& words);

// `damage [--json] [--map FILE] IMAGE`: which files, directories and
// structures of the image's FAT12 file system its unread sectors hit (from
// the map, IMAGE.map by default, else from the markers in the image). Only
// reads. Ends the program: 0 when no sector is unread, 100 when some are.
[[noreturn]] void ImageDamage(Platform& platform, const std::vector<std::string>& words);

// Reads the disk in a drive into a new image sector by sector where it must,
// keeping a map of what was read, or resumes such a rescue; `words` are the
// command line after "rescue". Ends the program: 0 when every sector was
// read, 100 when some are unreadable.
[[noreturn]] void ImageRescue(Platform& platform, const std::vector<std::string>& words);

// Compares the disk in a drive with an image's disk content; reads both,
// writes neither. Ends the program: 0 equal, 1 different, 100 unreadable.
[[noreturn]] void ImageVerify(Platform& platform, const std::vector<std::string>& words);

// `ingest DRIVE FOLDER`: a box of disks, one after the other, each rescued
// into FOLDER with a sidecar of where and how it was read and a line in
// FOLDER/catalogue.jsonl; an interrupted box goes on where it stopped.
// Ends the program: 0, 100 when a disk has unread sectors, or the exit
// value of the first failure.
[[noreturn]] void ImageIngest(Platform& platform, const std::vector<std::string>& words);

}  // namespace trax
