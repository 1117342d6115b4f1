/*
 * Sets the locale and the signal handling, then builds console, clock, files, heap and drives and
 * hands them to the program body as one Platform. RunProgram runs the body, and its result is
 * returned as the exit status.
 */
#include "platform/posix_main.h"

#include <clocale>
#include <cstdlib>

#include "app/entry.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_file_system.h"
#include "platform/process.h"
#include "platform/system_drives.h"
#include "util/heap.h"

namespace trax {

int RunOnThisSystem(int argc, char** argv, ProgramBody body) {
  std::setlocale(LC_CTYPE, "");
  InstallSignalHandling();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  PosixConsole console;
  PosixClock clock;
  PosixFileSystem files;
  HeapArena heap(HeapArena::kProgramArenaBytes);
  auto drives = MakeSystemDrives([](const char* name) { return std::getenv(name); });
  Platform platform{files, console, clock, heap, *drives};
  return RunProgram([&] { body(platform, arguments); });
}

}  // namespace trax
