#include "programs/system.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "drives/drive_selection.h"
#include "messages/codes.h"
#include "messages/messages.h"
#include "platform/heap.h"
#include "platform/posix/clock.h"
#include "platform/posix/console.h"
#include "platform/posix/file_system.h"
#include "platform/posix/signals.h"
#include "text/cp437.h"
#include "util/program_end.h"

namespace trax {

namespace {}  // namespace

int RunOnThisSystem(int argc, char** argv, ProgramBody body) {
  // The console takes only the code set from the locale. Where the name
  // alone settles that it is not code page 437, the program stays in the C
  // locale, which writes the same bytes, and the locale files are not read
  // (five opens, about 0.1 ms of every run).
  if (LocaleMayBeCp437(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"))) {
    std::setlocale(LC_CTYPE, "");
  }
  InstallSignalHandling();
  PosixConsole console;
  // Memory refused anywhere (a small `ulimit -v`) is the catalogue's
  // out-of-memory report, never an abort. Without the arena the report is
  // written and the program ends without a throw: so little memory may not
  // even hold the exception.
  std::optional<HeapArena> heap;
  try {
    heap.emplace(HeapArena::kProgramArenaBytes);
  } catch (const std::bad_alloc&) {
    heap.reset();
  }
  if (!heap || !heap->HasStorage()) {
    heap.reset();
    WriteErrorReport(console, kErrNoMemory, "");
    return ExitStatus(static_cast<uint16_t>(kErrNoMemory));
  }
  return RunProgram([&] {
    try {
      std::vector<std::string> arguments(argv + 1, argv + argc);
      PosixClock clock;
      PosixFileSystem files;
      // Drive diagnostics go under the program's name, as it was started.
      const char* slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
      std::string program = argc > 0 ? (slash != nullptr ? slash + 1 : argv[0]) : "trax";
      auto drives = MakeSystemDrives([](const char* name) { return std::getenv(name); }, &console,
                                     std::move(program));
      PosixInterrupts interrupts;
      Platform platform{files, console, clock, *heap, *drives, &interrupts};
      body(platform, arguments);
    } catch (const std::bad_alloc&) {
      FatalError(console, kErrNoMemory, "");
    }
  });
}

}  // namespace trax
