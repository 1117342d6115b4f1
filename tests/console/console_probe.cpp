// Drives the real console the way the program does, for what only a process
// shows: the encoding chosen by the locale, the line read from standard
// input, Ctrl-C while waiting for it, and output that cannot be written.
// Opens argv[3] for writing when given (as the program opens an image once
// its console exists), writes argv[1] as a text and argv[2] as a name, a
// line end, reads one line, then writes "fertig".
#include <fcntl.h>

#include <clocale>

#include "app/entry.h"
#include "platform/posix/console.h"
#include "platform/posix/signals.h"
#include "util/program_end.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  trax::InstallSignalHandling();
  trax::PosixConsole console;
  if (argc > 3 && open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) < 0) return 2;
  return trax::RunProgram([&] {
    console.WriteText(argc > 1 ? argv[1] : "");
    console.WriteName(argc > 2 ? argv[2] : "");
    console.WriteText("\r\n");
    console.ReadLine();
    console.WriteText("fertig\r\n");
  });
}
