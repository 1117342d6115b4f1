#pragma once

#include <string>

#include "platform/platform.h"

namespace trax {

// `traximg convert IMAGE OUT` into an IMD: the words of the command line.
struct ImdConversion {
  std::string image;
  std::string out;
  std::string map;      // --map FILE; empty: IMAGE.map where there is one
  std::string size;     // --size KB as given; empty: none
  std::string comment;  // --comment TEXT
};

// Writes the disk of any image the container reads, or of a raw image a
// rescue left without a readable boot sector, into the new file OUT as an
// IMD: every sector the map does not wholly mark read, that the image does
// not hold or that holds the unread-sector marker of its own place, as an
// unavailable record; sectors 1 to n in order; the same image gives the
// same bytes every time. Ends the program on any failure or refusal.
void ConvertToImd(Platform& platform, const ImdConversion& conversion);

}  // namespace trax
