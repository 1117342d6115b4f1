#include "app/copy.h"
#include "util/program_end.h"
#include "util/upper_name.h"

namespace trax {

// Not yet built: refuse clearly rather than pretend a copy happened.
void ImageToDisk(Platform& platform, std::string, std::string destination) {
  destination = UpperName(destination);
  // Only drives A and B are floppy drives; anything else is declined silently.
  if (destination.empty() || (destination[0] != 'A' && destination[0] != 'B')) return;
  platform.console.WriteText("Diese Kopierrichtung ist noch nicht verfügbar.\r\n");
  EndProgram(1);
}

}  // namespace trax
