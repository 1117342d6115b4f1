#include "platform/posix/console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "text/cp437.h"
#include "util/program_end.h"

namespace trax {

namespace {

constexpr uint16_t kOutputFailedExitValue = 101;
constexpr uint16_t kInputFailedExitValue = 100;  // the platform's "disk read error"

// A closed standard descriptor would be handed out by the next open, and the
// console's texts would land in an image file. Fill the gap with /dev/null,
// opened for reading only so that writes to it fail and are reported.
void OccupyClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
}

// Standard error is the last place to report on: a failure there is ignored.
void WriteToStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(2, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Goes to standard error only: the console that failed must not be used to
// report on itself.
void ReportStreamFailure(const char* what, int error_number) {
  // Named after the program that failed: trax or traximg.
  std::string line = std::string(program_invocation_short_name) + ": " + what;
  line += std::strerror(error_number);
  line += "\n";
  WriteToStandardError(line);
}

}  // namespace

PosixConsole::PosixConsole() {
  OccupyClosedStandardDescriptors();
  // main has set the user's locale wherever its code set could be code page
  // 437, so this tells the user's code set apart from code page 437.
  const char* code_set = nl_langinfo(CODESET);
  cp437_ = code_set != nullptr && IsCp437CodeSet(code_set);
}

void PosixConsole::WriteText(std::string_view utf8_text) {
  if (cp437_) {
    WriteAll(Utf8ToCp437(utf8_text));
  } else {
    WriteAll(utf8_text);
  }
}

void PosixConsole::WriteName(std::string_view bytes) { WriteAll(bytes); }

void PosixConsole::WriteErrorText(std::string_view utf8_text) {
  if (cp437_) {
    WriteToStandardError(Utf8ToCp437(utf8_text));
  } else {
    WriteToStandardError(utf8_text);
  }
}

void PosixConsole::WriteErrorName(std::string_view bytes) { WriteToStandardError(bytes); }

void PosixConsole::ReadLine() {
  // One byte at a time, so nothing past the line end is consumed. End of
  // input counts as ENTER (scripts have no keyboard); a read that fails
  // does not, since the user confirmed nothing: the program ends before it
  // touches a disk or a file.
  char c = 0;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReportStreamFailure("Fehler beim Lesen von der Standardeingabe: ", errno);
      EndProgram(kInputFailedExitValue);
    }
    if (n == 0 || c == '\n') return;
  }
}

void PosixConsole::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(1, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // write(2) answers 0 only for an empty request; count it as no space.
      int error_number = n < 0 ? errno : ENOSPC;
      // While the program is already ending, a second end would terminate it.
      if (std::uncaught_exceptions() > 0) return;
      ReportStreamFailure("Fehler beim Schreiben auf die Standardausgabe: ", error_number);
      EndProgram(kOutputFailedExitValue);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool PosixConsole::OutputIsTerminal() { return isatty(1) == 1; }

std::optional<std::string> PosixConsole::ReadInputLine() {
  // Byte by byte, as ReadLine: what follows the line stays for the next
  // reader. A last line without its line end still counts.
  std::string line;
  char c = 0;
  for (;;) {
    ssize_t n = read(0, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ReportStreamFailure("Fehler beim Lesen von der Standardeingabe: ", errno);
      EndProgram(kInputFailedExitValue);
    }
    if (n == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool PosixConsole::InputIsTerminal() { return isatty(0) == 1; }

}  // namespace trax
