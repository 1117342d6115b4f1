/*
 * Builds the platform objects as locals, bundles them into one Platform and runs the program body
 * under RunProgram, whose result is the exit status. Signal handling is installed before the
 * console and the drives exist, so a write to a closed pipe fails as a call and does not kill the
 * process.
 */
#include "platform/posix/main.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "drives/drive_selection.h"
#include "platform/posix/clock.h"
#include "platform/posix/console.h"
#include "platform/posix/file_system.h"
#include "platform/posix/signals.h"
#include "util/heap.h"
#include "util/program_end.h"

namespace trax {

int RunOnThisSystem(int argc, char** argv, ProgramBody body) {
  std::setlocale(LC_CTYPE, "");
  InstallSignalHandling();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  PosixConsole console;
  PosixClock clock;
  PosixFileSystem files;
  HeapArena heap(HeapArena::kProgramArenaBytes);
  // Drive diagnostics go under the program's name, as it was started.
  const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
  // Started as /usr/bin/trax the name is "trax"; without a slash argv[0] is taken whole.
  std::string program = argc > 0 ? (slash != nullptr ? slash + 1 : argv[0]) : "trax";
  auto drives = MakeSystemDrives([](const char* name) { return std::getenv(name); }, &console,
                                 std::move(program));
  Platform platform{files, console, clock, heap, *drives};
  return RunProgram([&] { body(platform, arguments); });
}

}  // namespace trax
