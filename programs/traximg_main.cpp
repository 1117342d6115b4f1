#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/traximg.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_file_system.h"
#include "platform/process.h"
#include "platform/system_drives.h"
#include "util/heap.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  trax::InstallSignalHandling();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  trax::PosixConsole console;
  trax::PosixClock clock;
  trax::PosixFileSystem files;
  trax::HeapArena heap(trax::HeapArena::kProgramArenaBytes);
  auto drives = trax::MakeSystemDrives([](const char* name) { return std::getenv(name); });
  trax::Platform platform{files, console, clock, heap, *drives};
  return trax::RunProgram([&] { trax::TraximgEntry(platform, arguments); });
}
