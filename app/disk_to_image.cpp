#include "app/copy.h"
#include "util/program_end.h"

namespace trax {

// Not yet built: refuse clearly rather than pretend a copy happened.
void DiskToImage(Platform& platform, std::string, std::string) {
  platform.console.WriteText("Diese Kopierrichtung ist noch nicht verfügbar.\r\n");
  EndProgram(1);
}

}  // namespace trax
