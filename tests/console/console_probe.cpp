// Drives the real console the way the program does, for what only a process
// shows: the encoding chosen by the locale, the line read from standard
// input, Ctrl-C while waiting for it, and output that cannot be written.
// Writes argv[1] as a text and argv[2] as a name, a line end, reads one line,
// then writes "fertig".
#include <clocale>

#include "app/entry.h"
#include "platform/posix_console.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  trax::InstallSignalHandling();
  trax::PosixConsole console;
  return trax::RunProgram([&] {
    console.WriteText(argc > 1 ? argv[1] : "");
    console.WriteName(argc > 2 ? argv[2] : "");
    console.WriteText("\r\n");
    console.ReadLine();
    console.WriteText("fertig\r\n");
  });
}
