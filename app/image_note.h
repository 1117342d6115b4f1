#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "image/disk_image.h"
#include "platform/console.h"

namespace trax {

// The line on standard error that tells what the image's code alone does
// not (which file is in the way, which one must be kept); nothing when the
// image has no note. `image_name` is the image's full path.
void WriteImageNote(Console& console, const DiskImage& image, const std::string& image_name);

// Why an image failed, as the words around its name: "Ungültiger
// Diskettenabzug " NAME ": die Datei ist leer." Nothing when only the code
// is known.
struct FailureWords {
  std::string before;
  std::string after;
};
std::optional<FailureWords> ImageFailureWords(ImageFailure failure, int64_t file_bytes);

// The image's failure (ImageFailureWords) as a line on standard error,
// with DOS line ends; nothing when only the code is known.
void WriteImageFailure(Console& console, const DiskImage& image, const std::string& image_name);

// For an image with sectors that were never read (an IMD's unavailable or
// missing ones): on standard error how many, and per track side which,
// since the copy writes the unread-sector marker in their place. Nothing
// for an image without any.
void WriteUnreadNote(Console& console, const DiskImage& image);

// Refuses a copy whose drive is the image itself, before the prompt: says
// so on standard error, then the report of code 5 for the image. Drive and
// image stay untouched.
[[noreturn]] void RefuseSelfCopy(Console& console, const std::string& image_name,
                                 const std::string& drive);

}  // namespace trax
